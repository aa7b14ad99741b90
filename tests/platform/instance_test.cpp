// A later start reaches the running instance, and the plain message box speaks Chinese.
#include "application.h"
#include "instance_channel.h"
#include "system_message.h"
#include "test_support.h"
#include "ui_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace tidewell {
namespace {

TEST(InstanceChannel, ARaiseRequestReachesTheListenerOnly) {
    EXPECT_FALSE(InstanceChannel::AskToRaise(200)) << "no one listens yet";
    int raised = 0;
    {
        InstanceChannel channel;
        ASSERT_TRUE(channel.Listen([&] { ++raised; }));
        struct stat s {};
        ASSERT_EQ(::stat(InstanceChannel::SocketPath().c_str(), &s), 0);
        EXPECT_EQ(s.st_mode & 0077, 0u) << "other users cannot connect";
        // The asking side is another process, blocking; a thread stands in for it.
        bool asked = false;
        std::thread second([&] { asked = InstanceChannel::AskToRaise(); });
        for (int i = 0; i < 200 && raised == 0; ++i)
            Application::ProcessEvents(10);
        second.join();
        EXPECT_TRUE(asked);
        EXPECT_EQ(raised, 1);
    }
    // What an instance that died left at the socket's place does not keep the next one from listening.
    test::WriteFile(InstanceChannel::SocketPath(), "left over");
    InstanceChannel next;
    EXPECT_TRUE(next.Listen({}));
}

TEST(SystemMessage, ThePlainBoxHasTheCaptionTextAndAChineseButton) {
    std::optional<SystemMessageView> view;
    test::WhenReady([] { return OpenSystemMessageView().has_value(); },
                    [&] {
                        view = OpenSystemMessageView();
                        AnswerSystemMessage();
                    });
    ShowSystemMessage(u"MySQL - 数据库备份、恢复工具", u"备份工具已经在运行之中, 或未完成退出, 请稍后再试!");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title, u"MySQL - 数据库备份、恢复工具");
    EXPECT_EQ(view->text, u"备份工具已经在运行之中, 或未完成退出, 请稍后再试!");
    EXPECT_EQ(view->buttons, std::vector<std::u16string>{u"确定"});
}

} // namespace
} // namespace tidewell
