/*
 * Holds one process-wide set of dialog look-ups, created on first use and replaced whole by the
 * setter.
 */
#include "skin_look_ups.h"

namespace tidewell {

namespace {
DialogLookUps& Defaults() {
    static DialogLookUps lookUps;
    return lookUps;
}
} // namespace

void SetDefaultDialogLookUps(DialogLookUps lookUps) {
    Defaults() = std::move(lookUps);
}
const DialogLookUps& DefaultDialogLookUps() {
    return Defaults();
}

} // namespace tidewell
