#pragma once

#include "connection_settings.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "remembered_input.h"

namespace tidewell {

// The connection page: host, port, user, password and the dump program, the secure-connection choice with its
// certificate files and the SSH tunnel's host and key, with the settings they validate into.
class CSetParam : public CDiyWnd {
public:
    static constexpr unsigned kBrowseId = 10;
    static constexpr Rect kHostBox{130, 23, 250, 45};
    static constexpr Rect kPortBox{130, 68, 250, 90};
    static constexpr Rect kUserBox{130, 113, 250, 135};
    static constexpr Rect kPasswordBox{130, 158, 250, 180};
    static constexpr Rect kProgramBox{130, 203, 350, 225};
    static constexpr Rect kBrowseButton{360, 203, 420, 225};
    static constexpr char16_t kBrowseTitle[] = u"选择本地数据库备份程序(mysqldump 或 mariadb-dump)";
    static constexpr unsigned kTlsModeId = 11;
    // The secure-connection column right of the login boxes: the button that steps through the choices
    // stands where the label would, the choice beside it.
    static constexpr Rect kTlsModeButton{262, 23, 345, 45};
    static constexpr Rect kTlsModeText{356, 23, 462, 45};
    static constexpr Rect kCaBox{350, 53, 462, 75};
    static constexpr Rect kCertBox{350, 83, 462, 105};
    static constexpr Rect kKeyBox{350, 113, 462, 135};
    static constexpr Rect kSshBox{350, 143, 462, 165};
    static constexpr Rect kSshKeyBox{350, 173, 462, 195};

    // The secure-connection choices in the order the button steps through them, as the page names them.
    static std::u16string_view TlsModeCaption(TlsMode mode);

    // The skin draws the page's boxes and messages and must outlive the page.
    explicit CSetParam(SkinService& skin);

    ConnectionSettings& Settings() { return settings_; }
    // What the boxes start with instead of the defaults; before the page is created.
    void StartWith(const RememberedInput& remembered) { remembered_ = remembered; }
    // What the five boxes hold now.
    ConnectionInput ReadInput() const;

    CQuilletEditBox& HostBox() { return hostBox_; }
    CQuilletEditBox& PortBox() { return portBox_; }
    CQuilletEditBox& UserBox() { return userBox_; }
    CQuilletEditBox& PasswordBox() { return passwordBox_; }
    CQuilletEditBox& ProgramBox() { return programBox_; }
    CQuilletEditBox& CaBox() { return caBox_; }
    CQuilletEditBox& CertBox() { return certBox_; }
    CQuilletEditBox& KeyBox() { return keyBox_; }
    CQuilletEditBox& SshBox() { return sshBox_; }
    CQuilletEditBox& SshKeyBox() { return sshKeyBox_; }
    TlsMode ChosenTlsMode() const { return tlsMode_; }
    // The next choice, as a click on the 安全连接 button makes it.
    void StepTlsMode();

protected:
    void OnCreate() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;

private:
    void Browse();

    SkinService& skin_;
    CQuilletEditBox programBox_;
    CQuilletEditBox hostBox_;
    CQuilletEditBox portBox_;
    CQuilletEditBox userBox_;
    CQuilletEditBox passwordBox_;
    CQuilletEditBox caBox_;
    CQuilletEditBox certBox_;
    CQuilletEditBox keyBox_;
    CQuilletEditBox sshBox_;
    CQuilletEditBox sshKeyBox_;
    TlsMode tlsMode_ = TlsMode::Preferred;
    ConnectionSettings settings_;
    RememberedInput remembered_;
};

} // namespace tidewell
