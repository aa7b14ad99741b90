/*
 * Shows a modal message box and turns the way it was closed into the caller's answer. Show stores
 * the text and type and runs the dialog; OnInitDialog creates the buttons and wraps the text,
 * OnSize places the buttons and OnPaint draws the lines. Confirm and OnCancel leave the outcome in
 * result_, which Show returns and AnswerFor translates. Open boxes form a chain through outer_,
 * with the innermost in activeBox.
 */
#include "message_box.h"

namespace tidewell {

namespace {
CDiyMessageBox* activeBox = nullptr;
constexpr Colour kTextColour{0, 0, 0};
} // namespace

int ShowMessage(SkinService& skin, std::u16string_view text, int type, Window* owner) {
    CDiyMessageBox box(skin);
    return CDiyMessageBox::AnswerFor(type, box.Show(text, type, owner));
}

// Notices answer 1 however they were closed. For a question only kNo gives the no answer.
int CDiyMessageBox::AnswerFor(int type, int result) {
    if (type == kMessagePlain || type == kMessageNotice)
        return 1;
    if (IsQuestion(type))
        return result == kNo ? kAnswerNo : kAnswerYes;
    return 0;
}

CDiyMessageBox::CDiyMessageBox(SkinService& skin) : CDiyDialog(skin) {}

CDiyMessageBox::~CDiyMessageBox() {
    // Show unlinks the box when it returns; this covers a box destroyed while still linked, as
    // when an exception leaves Show.
    if (activeBox == this)
        activeBox = outer_;
}

CDiyMessageBox* CDiyMessageBox::Active() {
    return activeBox;
}

int CDiyMessageBox::Show(std::u16string_view text, int type, Window* owner) {
    text_ = std::u16string(text);
    type_ = type;
    // Reset before DoModal, since the dialog's handlers read and change these fields while it
    // runs.
    result_ = kConfirmed;
    closingByConfirmation_ = false;
    outer_ = activeBox;
    activeBox = this;
    // Sized to its text in OnInitDialog, keeping this top-left corner.
    DoModal(PlaceForOwner(owner, Size{400, 200}), TopLevelOf(owner));
    activeBox = outer_;
    return result_;
}

bool CDiyMessageBox::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    SetCaptionText(kMessageCaption);
    if (IsQuestion(type_)) {
        // The buttons start with no width and get their real rectangles in OnSize.
        firstButton_ = AddButton(Rect{0, 0, 0, 24}, u"确定(是)", kYes);
        secondButton_ = AddButton(Rect{0, 0, 0, 24}, u"取消(否)", kNo);
    } else {
        firstButton_ = AddButton(Rect{0, 0, 0, 24}, u"确定", kConfirmed);
    }
    // The default button has the focus, and shows it: Enter and Space press it, Tab moves on.
    if (CDiyButton* focused = type_ == kMessageQuestionDefaultNo ? secondButton_ : firstButton_)
        focused->SetFocus();
    // Lines are measured by their plain extent, without the bounds' extra pixel.
    const Font& font = DialogFont();
    layout_ = LayoutMessageLines(
        text_,
        [&font](std::u16string_view t) {
            Size bounds = MeasureText(font, t, 1);
            return Size{bounds.width - 1, bounds.height - 1};
        },
        metrics_);
    SetClientSize(MessageClientSize(layout_, metrics_));
    return true;
}

void CDiyMessageBox::OnSize(Size size) {
    CDiyDialog::OnSize(size);
    // Asks for two rectangles only when a second button exists, so rects[1] is read only if it is
    // there. The null checks allow for a size change before the buttons are made.
    std::vector<Rect> rects = MessageButtonRects(ClientSize(), secondButton_ ? 2 : 1, metrics_);
    if (firstButton_)
        firstButton_->Move(rects[0]);
    if (secondButton_)
        secondButton_->Move(rects[1]);
}

void CDiyMessageBox::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    // Goes with the 1 given to MeasureText in OnInitDialog; the two must agree for lines to be as
    // wide as they were wrapped.
    canvas.SetCharacterExtra(1);
    std::vector<Point> origins = MessageLineOrigins(layout_, metrics_);
    for (size_t i = 0; i < layout_.lines.size(); ++i)
        canvas.DrawText(DialogFont(), origins[i], layout_.lines[i].text, kTextColour);
}

void CDiyMessageBox::OnControlClicked(unsigned id) {
    if (id == static_cast<unsigned>(kConfirmed) || id == static_cast<unsigned>(kYes))
        Confirm();
    else
        OnCancel();
}

// Enter where no button takes it presses the default button.
void CDiyMessageBox::OnOK() {
    if (type_ == kMessageQuestionDefaultNo)
        OnCancel();
    else
        Confirm();
}

void CDiyMessageBox::Confirm() {
    result_ = IsQuestion(type_) ? kYes : kConfirmed;
    // Set before EndModal, so that an OnCancel arriving while the box closes cannot turn the
    // confirmation into kNo.
    closingByConfirmation_ = true;
    EndModal(0);
}

void CDiyMessageBox::OnCancel() {
    if (!closingByConfirmation_)
        result_ = kNo;
    EndModal(2);
}

} // namespace tidewell
