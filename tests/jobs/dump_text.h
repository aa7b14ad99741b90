#pragma once

#include <cstddef>
#include <string>

namespace tidewell::test {

// Text like a dump's that compresses, with a counter so that no two lines are alike, cut to the size.
inline std::string DumpLikeText(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text +=
            "INSERT INTO `t` VALUES (" + std::to_string(i) + ",'数据 " + std::to_string(i * 7919) + "');\n";
    text.resize(size);
    return text;
}

} // namespace tidewell::test
