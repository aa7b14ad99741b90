#include "set_param.h"

#include "file_dialog.h"
#include "files.h"
#include "message_box.h"
#include "page_support.h"
#include "text.h"

namespace tidewell {

CSetParam::CSetParam(SkinService& skin)
    : skin_(skin), programBox_(skin), hostBox_(skin), portBox_(skin), userBox_(skin), passwordBox_(skin) {}

void CSetParam::OnCreate() {
    settings_.DiscoverDumpProgram();
    ConnectionInput initial = remembered_.Over(settings_.InitialInput());
    struct Box {
        CQuilletEditBox& box;
        Rect rect;
        const std::u16string& text;
    } const boxes[] = {
        {hostBox_, kHostBox, initial.host},
        {portBox_, kPortBox, initial.port},
        {userBox_, kUserBox, initial.user},
        {passwordBox_, kPasswordBox, initial.password},
        {programBox_, kProgramBox, initial.dumpProgram},
    };
    for (const Box& b : boxes) {
        b.box.CreateEdit(b.rect, *this);
        b.box.SetEditText(b.text);
        b.box.UseSmallText();
    }
    passwordBox_.SetPasswordMode(true);
    AddButton(kBrowseButton, u"浏览(B)", kBrowseId);
}

ConnectionInput CSetParam::ReadInput() const {
    return ConnectionInput{hostBox_.GetEditText(), portBox_.GetEditText(), userBox_.GetEditText(),
                           passwordBox_.GetEditText(), programBox_.GetEditText()};
}

void CSetParam::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty);
    DrawBoxLabel(canvas, kHostBox, u"主机名:");
    DrawBoxLabel(canvas, kPortBox, u"数据库端口:");
    DrawBoxLabel(canvas, kUserBox, u"用户名:");
    DrawBoxLabel(canvas, kPasswordBox, u"密码:");
    DrawBoxLabel(canvas, kProgramBox, u"本地备份程序:");
}

void CSetParam::OnControlClicked(unsigned) {
    Browse();
}

void CSetParam::Browse() {
    FileDialogOptions options;
    options.title = kBrowseTitle;
    options.filterName = u"文件(mysqldump mariadb-dump)";
    options.filterPattern = u"mysqldump mariadb-dump";
    options.confirmOverwrite = false;
    options.startPath = ToUtf8(TrimmedText(programBox_));
    std::optional<std::string> chosen = ChooseOpenFile(this, options);
    if (!chosen)
        return;
    if (PathExists(*chosen))
        programBox_.SetEditText(FromUtf8(*chosen));
    else
        ShowMessage(skin_, u"文件不存在!", kMessageNotice, this);
}

} // namespace tidewell
