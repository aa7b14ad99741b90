#include "tidewell_dlg.h"

#include "message_box.h"

namespace tidewell {

CTidewellDlg::CTidewellDlg() = default;

int CTidewellDlg::Run() {
    Rect work = ScreenWorkArea();
    Size size{560, 420};
    return DoModal(Rect::FromSize(work.left + (work.Width() - size.width) / 2,
                                  work.top + (work.Height() - size.height) / 2, size.width, size.height));
}

bool CTidewellDlg::OnInitDialog() {
    SetCaptionText(kMessageCaption);
    return true;
}

void CTidewellDlg::OnCancel() {
    EndModal(2);
}

void CTidewellDlg::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    canvas.SetCharacterExtra(1);
    canvas.DrawText(DialogFont(), Point{35, 40}, u"数据库备份、恢复工具", Colour{50, 50, 50});
}

} // namespace tidewell
