/*
 * Takes a database connection from ten edit boxes and a stepped TLS choice, and converts between
 * these and a ConnectionInput. OnCreate fills the boxes from the defaults overlaid with the
 * remembered input, so StartWith has an effect only before it. ShowInput refills them from a saved
 * connection and ReadInput goes the other way. The TLS choice lives in tlsMode_ and is painted as
 * text, so code that changes it later must also invalidate kTlsModeText.
 */
#include "set_param.h"

#include "file_dialog.h"
#include "files.h"
#include "message_box.h"
#include "page_support.h"
#include "saved_connections_dialog.h"
#include "secret_store.h"
#include "text.h"

namespace tidewell {

CSetParam::CSetParam(SkinService& skin)
    : skin_(skin), programBox_(skin), hostBox_(skin), portBox_(skin), userBox_(skin), passwordBox_(skin),
      caBox_(skin), certBox_(skin), keyBox_(skin), sshBox_(skin), sshKeyBox_(skin) {}

std::u16string_view CSetParam::TlsModeCaption(TlsMode mode) {
    // There is no default label, so a compiler that checks enum switches can report a mode without
    // a caption. The empty text at the end serves values outside the enum.
    switch (mode) {
    case TlsMode::Disabled:
        return u"关闭";
    case TlsMode::Preferred:
        return u"优先加密(默认)";
    case TlsMode::Required:
        return u"必须加密";
    case TlsMode::VerifyCa:
        return u"验证CA证书";
    case TlsMode::VerifyIdentity:
        return u"验证证书与主机名";
    }
    return u"";
}

void CSetParam::StepTlsMode() {
    // The step adds one to the number behind the mode, so it relies on consecutive values with
    // VerifyIdentity last; from there it wraps to Disabled. A mode added after VerifyIdentity
    // would not be reached unless this test changes.
    tlsMode_ = tlsMode_ == TlsMode::VerifyIdentity ? TlsMode::Disabled
                                                   : static_cast<TlsMode>(static_cast<int>(tlsMode_) + 1);
    InvalidateClient(kTlsModeText);
}

void CSetParam::OnCreate() {
    // Comes before InitialInput so that a program found here can be among the starting values.
    settings_.DiscoverDumpProgram();
    ConnectionInput initial = remembered_.Over(settings_.InitialInput());
    const RemoteSettings& remote = initial.remote;
    tlsMode_ = remote.tls.mode;
    // The boxes table below refers to its texts and does not own them, so these strings are named
    // locals that last until the loop is done.
    std::u16string ca = FromUtf8(remote.tls.ca), cert = FromUtf8(remote.tls.cert),
                   key = FromUtf8(remote.tls.key);
    // A disabled tunnel shows an empty box, which ReadInput reads back as no tunnel. The key is
    // shown either way.
    std::u16string ssh = remote.ssh.Enabled() ? FromUtf8(SshTargetText(remote.ssh)) : u"";
    std::u16string sshKey = FromUtf8(remote.ssh.key);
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
        {caBox_, kCaBox, ca},
        {certBox_, kCertBox, cert},
        {keyBox_, kKeyBox, key},
        {sshBox_, kSshBox, ssh},
        {sshKeyBox_, kSshKeyBox, sshKey},
    };
    for (const Box& b : boxes) {
        b.box.CreateEdit(b.rect, *this);
        b.box.SetEditText(b.text);
        b.box.UseSmallText();
    }
    passwordBox_.SetPasswordMode(true);
    AddButton(kBrowseButton, u"浏览(B)", kBrowseId);
    AddButton(kTlsModeButton, u"安全连接(S)", kTlsModeId);
    AddButton(kSavedButton, u"已保存(L)", kSavedId);
}

void CSetParam::ShowInput(const ConnectionInput& input) {
    const RemoteSettings& remote = input.remote;
    // An input without a dump program keeps the path already in the box. Every other box is
    // overwritten even by an empty text, so nothing of the previous connection stays mixed in.
    std::pair<CQuilletEditBox*, std::u16string> texts[] = {
        {&hostBox_, input.host},
        {&portBox_, input.port},
        {&userBox_, input.user},
        {&passwordBox_, input.password},
        {&programBox_, input.dumpProgram.empty() ? programBox_.GetEditText() : input.dumpProgram},
        {&caBox_, FromUtf8(remote.tls.ca)},
        {&certBox_, FromUtf8(remote.tls.cert)},
        {&keyBox_, FromUtf8(remote.tls.key)},
        {&sshBox_, remote.ssh.Enabled() ? FromUtf8(SshTargetText(remote.ssh)) : u""},
        {&sshKeyBox_, FromUtf8(remote.ssh.key)},
    };
    for (auto& [box, text] : texts)
        box->SetEditText(text);
    tlsMode_ = remote.tls.mode;
    InvalidateClient(kTlsModeText);
}

void CSetParam::OpenSavedConnections() {
    ConnectionBook book(SavedConnections::DefaultPath(), SecretStore::Available());
    // The dialog gets what the boxes hold at this moment. When it returns nothing, they stay as
    // they are.
    SavedConnectionsDialog dialog(skin_, book, ReadInput());
    if (std::optional<ConnectionInput> picked = dialog.Ask(this))
        ShowInput(*picked);
}

ConnectionInput CSetParam::ReadInput() const {
    // These five texts are passed on exactly as typed, so blanks in a password survive. Only the
    // certificate and SSH texts below are trimmed and turned into UTF-8.
    ConnectionInput input{hostBox_.GetEditText(), portBox_.GetEditText(), userBox_.GetEditText(),
                          passwordBox_.GetEditText(), programBox_.GetEditText()};
    auto text = [](const CQuilletEditBox& box) { return ToUtf8(TrimWhite(box.GetEditText())); };
    RemoteSettings& remote = input.remote;
    remote.tls = TlsSettings{tlsMode_, text(caBox_), text(certBox_), text(keyBox_)};
    if (std::string target = text(sshBox_); !target.empty()) {
        // A target that does not read is kept with no port, which the settings' check refuses by name.
        remote.ssh = ParseSshTarget(target).value_or(SshSettings{target, 0, {}, {}});
    }
    // Must follow the block above, which replaces the whole ssh value and would wipe a key set
    // earlier. It is stored even when the host box is empty.
    remote.ssh.key = text(sshKeyBox_);
    return input;
}

void CSetParam::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty);
    DrawBoxLabel(canvas, kHostBox, u"主机名:");
    DrawBoxLabel(canvas, kPortBox, u"数据库端口:");
    DrawBoxLabel(canvas, kUserBox, u"用户名:");
    DrawBoxLabel(canvas, kPasswordBox, u"密码:");
    DrawBoxLabel(canvas, kProgramBox, u"本地备份程序:");
    DrawBoxLabel(canvas, kCaBox, u"CA证书:");
    DrawBoxLabel(canvas, kCertBox, u"客户端证书:");
    DrawBoxLabel(canvas, kKeyBox, u"客户端私钥:");
    DrawBoxLabel(canvas, kSshBox, u"SSH主机:");
    DrawBoxLabel(canvas, kSshKeyBox, u"SSH私钥:");
    // The choice itself stands where a box would be, in the labels' font.
    canvas.DrawText(PageLabelFont(), Point{kTlsModeText.left, kTlsModeText.top + 3}, TlsModeCaption(tlsMode_),
                    Colour{0, 64, 128});
}

void CSetParam::OnControlClicked(unsigned id) {
    if (id == kTlsModeId) {
        StepTlsMode();
        return;
    }
    if (id == kSavedId) {
        OpenSavedConnections();
        return;
    }
    // Each id not handled above ends here, and the browse button is the only one left. A further
    // button needs its own branch before this line.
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
    // A path that does not exist brings a notice and leaves the box with its previous text.
    if (PathExists(*chosen))
        programBox_.SetEditText(FromUtf8(*chosen));
    else
        ShowMessage(skin_, u"文件不存在!", kMessageNotice, this);
}

} // namespace tidewell
