#pragma once

#include "art.h"

#include <QImage>
#include <map>
#include <vector>

namespace tidewell::art {

// Every picture enlarged, then a mock-up of the main window made from them.
QImage ContactSheet(const std::vector<Picture>& pictures, const std::map<int, QImage>& byId);

} // namespace tidewell::art
