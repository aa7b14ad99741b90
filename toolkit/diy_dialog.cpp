#include "diy_dialog.h"

namespace tidewell {

namespace {
// The plain band used until the frame pictures are drawn: a caption row and a one-pixel border.
constexpr int kCaptionHeight = 30;
constexpr int kBorder = 1;
constexpr Colour kBandColour{232, 238, 236};
constexpr Colour kBorderColour{150, 168, 163};
constexpr Colour kCaptionColour{32, 64, 128};
constexpr Colour kWhite{255, 255, 255};
} // namespace

CDiyDialog::CDiyDialog()
    : dialogFont_(u"Arial", 13), captionFont_(u"Arial", 13, FontOptions{.weight = 700}) {}

CDiyDialog::~CDiyDialog() {
    buttons_.clear();
    Destroy();
}

int CDiyDialog::DoModal(const Rect& windowRect, Window* owner) {
    WindowOptions options;
    options.kind = WindowKind::TopLevel;
    options.rect = windowRect;
    int result = Window::DoModal(options, owner);
    buttons_.clear();
    return result;
}

void CDiyDialog::SetCaptionText(std::u16string_view text) {
    caption_ = std::u16string(text);
    SetTitle(caption_);
    InvalidateWindow(Rect{0, 0, WindowSize().width, kCaptionHeight});
}

CDiyButton* CDiyDialog::AddButton(const Rect& rect, std::u16string_view text, unsigned id) {
    auto button = std::make_unique<CDiyButton>();
    if (!button->Create(*this, rect, text, id, [this](unsigned clicked) { OnControlClicked(clicked); }))
        return nullptr;
    buttons_.push_back(std::move(button));
    return buttons_.back().get();
}

CDiyDialog::BorderSizes CDiyDialog::GetBorderSizes() const {
    return BorderSizes{kBorder, kCaptionHeight, kBorder, kBorder};
}

void CDiyDialog::SetClientSize(Size client) {
    BorderSizes b = GetBorderSizes();
    Rect r = WindowRect();
    Move(Rect::FromSize(r.left, r.top, client.width + b.left + b.right, client.height + b.top + b.bottom));
}

void CDiyDialog::CentreOnWorkArea() {
    Rect work = ScreenWorkArea();
    Size size = WindowSize();
    Move(Rect::FromSize(work.left + (work.Width() - size.width) / 2,
                        work.top + (work.Height() - size.height) / 2, size.width, size.height));
}

void CDiyDialog::OnSize(Size size) {
    BorderSizes b = GetBorderSizes();
    SetClientRect(Rect{b.left, b.top, size.width - b.right, size.height - b.bottom});
}

void CDiyDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    canvas.FillRect(dirty, kWhite);
}

void CDiyDialog::OnNcPaint(Canvas& canvas, const Rect&) {
    Size s = canvas.Extent();
    canvas.FillRect(Rect{0, 0, s.width, s.height}, kBorderColour);
    canvas.FillRect(Rect{kBorder, kBorder, s.width - kBorder, kCaptionHeight}, kBandColour);
    Size text = canvas.MeasureText(captionFont_, caption_);
    canvas.DrawText(captionFont_, Point{10, (kCaptionHeight - text.height) / 2 + 1}, caption_,
                    kCaptionColour);
}

void CDiyDialog::OnNcMouseDown(MouseButton button, Point inWindow) {
    if (button == MouseButton::Left && inWindow.y < kCaptionHeight)
        StartSystemMove(WindowToScreen(inWindow));
}

} // namespace tidewell
