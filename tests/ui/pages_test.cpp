#include "application.h"
#include "job_page.h"
#include "null_skin.h"
#include "set_param.h"

#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

// 190 twips at 96 pixels to the inch: 12.67, a 13-pixel font.
constexpr int kSmallTextPixels = 13;

// The rows between the top and bottom lines of a picture that hold a pixel darker than the fields' light
// border, left and right columns left out: the height of the text's ink.
int InkRows(const Window::Pixels& px) {
    int rows = 0;
    for (int y = 1; y + 1 < px.height; ++y)
        for (int x = 1; x + 1 < px.width; ++x)
            if (px.At(x, y).red < 160) {
                ++rows;
                break;
            }
    return rows;
}

Window::Pixels Drawn(std::u16string_view text, int pixelSize) {
    std::vector<std::uint8_t> pixels(200 * 30 * 4);
    Window::Pixels out;
    {
        Canvas canvas(MutableImageView{pixels.data(), 200, 30});
        canvas.FillRect(Rect{0, 0, 200, 30}, Colour{255, 255, 255});
        canvas.DrawText(Font(u"Arial", pixelSize, FontOptions{.antialias = true}), Point{3, 4}, text,
                        Colour{0, 0, 0});
    }
    out.width = 200;
    out.height = 30;
    out.bgra = std::move(pixels);
    return out;
}

TEST(Pages, EveryFieldDrawsWithTheSmallText) {
    test::NullSkin skin;
    Window host;
    WindowOptions options;
    options.rect = Rect::FromSize(50, 50, 480, 300);
    ASSERT_TRUE(host.Create(options));
    host.Show();
    CSetParam connection(skin);
    CBackup backup(skin);
    CRestore restore(skin);
    for (CDiyWnd* page : std::initializer_list<CDiyWnd*>{&connection, &backup, &restore})
        ASSERT_TRUE(page->CreateSkinned(host, Rect{0, 0, 480, 300}, 0));
    std::vector<CQuilletEditBox*> fields{
        &connection.HostBox(),    &connection.PortBox(),   &connection.UserBox(), &connection.PasswordBox(),
        &connection.ProgramBox(), &connection.CaBox(),     &connection.CertBox(), &connection.KeyBox(),
        &connection.SshBox(),     &connection.SshKeyBox(), &backup.DatabaseBox(), &backup.FileBox(),
        &restore.FileBox(),       &restore.TargetBox()};
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->Field().FontPixelSize(), kSmallTextPixels) << "field " << i;

    // A field without the focus, so that neither caret nor selection adds to the ink.
    CQuilletEditBox& user = connection.UserBox();
    ASSERT_FALSE(user.HasFocus());
    user.SetEditText(u"Localhost");
    Application::ProcessEvents(50);
    int shown = InkRows(user.Field().Grab());
    EXPECT_EQ(shown, InkRows(Drawn(u"Localhost", kSmallTextPixels)));
    EXPECT_LT(shown, InkRows(Drawn(u"Localhost", 15))) << "smaller than the fields' normal text";
}

} // namespace
} // namespace tidewell
