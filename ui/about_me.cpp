/*
 * Paints a fixed page of text at set client positions and makes one rectangle of it act as a link.
 * OnCreate sets linkRect_, which painting, the cursor shape and the click test then share, so the
 * drawn link and its active area stay together. A left click inside it hands the address to
 * openUrl_, which starts out as the desktop's opener and can be replaced.
 */
#include "about_me.h"

#include "desktop_services.h"
#include "text.h"
#include "tidewell_version.h"

namespace tidewell {

namespace {
struct NoticeLine {
    Point at;
    std::u16string_view text;
};
// Four paragraphs in six lines: the first two continue on an indented line.
constexpr NoticeLine kNotice[] = {
    {{10, 15}, u"1. Norvane 网站为数据库管理员提供工具、使用文档和经验交流,"},
    {{36, 40}, u"欢迎访问, 也欢迎分享您的备份与恢复心得。"},
    {{10, 75}, u"2. 在网站发帖请遵守社区规则: 内容真实, 尊重他人,"},
    {{36, 100}, u"不发布广告或违法信息, 违规内容将被删除。"},
    {{10, 135}, u"3. Tidewell 是 Norvane 自己日常使用的备份工具, 现免费分享给大家。"},
    {{10, 170}, u"4. 现已提供定时自动备份、压缩备份、并行恢复和命令行工具。"},
};
constexpr Colour kNoticeColour{0, 128, 64};
constexpr Colour kLinkColour{243, 17, 22};
constexpr Colour kUnderlineColour{255, 164, 164};
constexpr Colour kVersionColour{128, 128, 128};
} // namespace

CAboutMe::CAboutMe()
    : textFont_(u"Arial", 13), linkFont_(u"Arial", 16), openUrl_([](std::string_view url) { OpenUrl(url); }) {
}

void CAboutMe::OnCreate() {
    linkRect_ = kLinkRect;
}

std::u16string CAboutMe::VersionLine() {
    return u"版本 " + FromUtf8(kVersion);
}

Rect CAboutMe::VersionRect() const {
    // The 1 is the extra character spacing that OnPaint sets before drawing; measured without it,
    // the text would run into its right margin of 10.
    Size text = MeasureText(textFont_, VersionLine(), 1);
    Size client = ClientSize();
    return Rect::FromSize(client.width - 10 - text.width, client.height - 6 - text.height, text.width,
                          text.height);
}

void CAboutMe::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty);
    canvas.SetCharacterExtra(1);
    for (const NoticeLine& line : kNotice)
        canvas.DrawText(textFont_, line.at, line.text, kNoticeColour);
    canvas.DrawText(linkFont_, Point{36, 219}, u"Norvane： ", kLinkColour);
    canvas.DrawText(linkFont_, Point{linkRect_.left + 2, linkRect_.top + 2}, FromUtf8(kLinkAddress),
                    kLinkColour);
    Rect version = VersionRect();
    canvas.DrawText(textFont_, Point{version.left, version.top}, VersionLine(), kVersionColour);
    canvas.SetCharacterExtra(0);
    // With kLinkRect the line runs from x 117 to 361 at y 235, inside the clickable area.
    canvas.DrawLine(Point{linkRect_.left + 2, linkRect_.bottom - 3},
                    Point{linkRect_.right - 12, linkRect_.bottom - 3}, kUnderlineColour);
}

void CAboutMe::OnMouseMove(Point p, KeyModifiers) {
    SetCursorShape(linkRect_.Contains(p) ? CursorShape::Hand : CursorShape::Arrow);
}

void CAboutMe::OnMouseDown(MouseButton button, Point p, KeyModifiers) {
    // An empty opener makes the click do nothing; calling it would throw.
    if (button == MouseButton::Left && linkRect_.Contains(p) && openUrl_)
        openUrl_(kLinkAddress);
}

} // namespace tidewell
