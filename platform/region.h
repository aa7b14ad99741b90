#pragma once

#include "geometry.h"

#include <memory>
#include <vector>

class QRegion;

namespace tidewell {

// A set of pixels made of rectangles: window shapes and corner cut-outs. A value; copies are independent.
class Region {
public:
    Region();
    explicit Region(const Rect& rect);
    Region(const Region& other);
    Region& operator=(const Region& other);
    Region(Region&&) noexcept;
    Region& operator=(Region&&) noexcept;
    ~Region();

    bool IsEmpty() const;
    bool Contains(Point p) const;
    Rect Bounds() const;
    std::vector<Rect> Rects() const;

    Region United(const Region& other) const;
    Region Subtracted(const Region& other) const;
    Region Translated(int dx, int dy) const;
    void Unite(const Rect& rect);

    const QRegion& Native() const { return *region_; }

    friend bool operator==(const Region& a, const Region& b);

private:
    explicit Region(const QRegion& region);
    std::unique_ptr<QRegion> region_;
};

} // namespace tidewell
