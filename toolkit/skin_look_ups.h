#pragma once

#include "skin_services.h"

namespace tidewell {

// The look-ups a skinned dialog is handed when it is made: by default the running program's skin service.
struct DialogLookUps {
    ImageLookUpFunction image = &ImageLookUp;
    FontLookUpFunction font = &FontLookUp;
};

} // namespace tidewell
