#pragma once

#include "diy_dialog.h"

#include <string>

namespace tidewell {

// The about page: the makers' notice and a link to their web page, all painted.
class CAboutMe : public CDiyWnd {
public:
    static constexpr Rect kLinkRect{115, 214, 373, 238};
    static constexpr char kLinkAddress[] = "https://norvane.example/tidewell";

    CAboutMe();
    // The program's version, in the bottom right corner of the page.
    static std::u16string VersionLine();
    Rect VersionRect() const;
    // How the page opens addresses; the default is the user's browser. Tests put in their own.
    void SetUrlOpener(std::function<void(std::string_view)> opener) { openUrl_ = std::move(opener); }

protected:
    void OnCreate() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseMove(Point p, KeyModifiers modifiers) override;
    void OnMouseDown(MouseButton button, Point p, KeyModifiers modifiers) override;

private:
    Font textFont_;
    Font linkFont_;
    Rect linkRect_;
    std::function<void(std::string_view)> openUrl_;
};

} // namespace tidewell
