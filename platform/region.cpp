/*
 * Wraps a QRegion behind a pointer so that users of the class need only its forward declaration.
 * The pointer is never null, even after a move, so the methods use it unchecked. Operations that
 * return a region build a new one, while Unite changes the object in place.
 */
#include "region.h"

#include <QRegion>

namespace tidewell {

Region::Region() : region_(std::make_unique<QRegion>()) {}
Region::Region(const Rect& r) : region_(std::make_unique<QRegion>(r.left, r.top, r.Width(), r.Height())) {}
Region::Region(const QRegion& region) : region_(std::make_unique<QRegion>(region)) {}
Region::Region(const Region& other) : region_(std::make_unique<QRegion>(*other.region_)) {}
Region& Region::operator=(const Region& other) {
    *region_ = *other.region_;
    return *this;
}
// The source receives the fresh empty region in exchange and stays usable.
Region::Region(Region&& other) noexcept : region_(std::make_unique<QRegion>()) {
    region_->swap(*other.region_);
}
// The source is left holding this object's former pixels, not an empty region.
Region& Region::operator=(Region&& other) noexcept {
    region_->swap(*other.region_);
    return *this;
}
Region::~Region() = default;

bool Region::IsEmpty() const {
    return region_->isEmpty();
}
bool Region::Contains(Point p) const {
    return region_->contains(QPoint(p.x, p.y));
}
Rect Region::Bounds() const {
    QRect b = region_->boundingRect();
    return Rect::FromSize(b.x(), b.y(), b.width(), b.height());
}
// QRegion keeps its rectangles free of overlap, so their areas can be summed.
std::vector<Rect> Region::Rects() const {
    std::vector<Rect> out;
    for (const QRect& r : *region_)
        out.push_back(Rect::FromSize(r.x(), r.y(), r.width(), r.height()));
    return out;
}
Region Region::United(const Region& other) const {
    return Region(region_->united(*other.region_));
}
Region Region::Subtracted(const Region& other) const {
    return Region(region_->subtracted(*other.region_));
}
Region Region::Translated(int dx, int dy) const {
    return Region(region_->translated(dx, dy));
}
void Region::Unite(const Rect& r) {
    *region_ += QRect(r.left, r.top, r.Width(), r.Height());
}
bool operator==(const Region& a, const Region& b) {
    return *a.region_ == *b.region_;
}

} // namespace tidewell
