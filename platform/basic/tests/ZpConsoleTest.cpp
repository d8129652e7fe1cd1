/*
 * Checks the text ZpConsole collects, its shown and hidden state, its line limit, and the factory
 * behind create(). Text from getText is a copy that the caller releases with
 * ZpResource::freeString.
 */
#include "ZpConsole.h"
#include "ZpResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Does nothing on any call; it gives create() a callback whose address can be compared.
struct NoCallback : ZpConsoleCallback {
    void consoleStateChanged(int32_t) override {}
    void getConsoleGeometry(int32_t*, int32_t*, int32_t*, int32_t*) override {}
    void setConsoleGeometry(int32_t, int32_t, int32_t, int32_t) override {}
    void sendFeedback() override {}
};

TEST(ZpConsole, KeepsLinesAndShownState)
{
    NoCallback cb;
    std::unique_ptr<ZpConsole> c(ZpConsole::create(&cb));
    EXPECT_EQ(c->getCallback(), &cb);
    EXPECT_EQ(c->getText(), nullptr);
    c->add("Welcome", 2);
    c->add("line with end\n", 0);
    c->add(nullptr, 3);
    char* text = c->getText();
    ASSERT_NE(text, nullptr);
    // A line break is added only where the text does not already end in one, and null adds an
    // empty line.
    EXPECT_STREQ(text, "Welcome\nline with end\n\n");
    ZpResource::freeString(text);

    EXPECT_FALSE(c->isVisible());
    c->raise(0);
    EXPECT_FALSE(c->isVisible()) << "raise does not show a hidden console";
    c->show(1);
    c->raise(0);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->getKind(), 0);
    c->hide();
    EXPECT_FALSE(c->isVisible());
}

TEST(ZpConsole, OldestLinesGoFirst)
{
    ZpConsole c(nullptr);
    for (int i = 0; i < ZpConsole::kMaxLines + 5; ++i)
        c.add(std::to_string(i).c_str(), 2);
    EXPECT_EQ(c.getNumLines(), ZpConsole::kMaxLines);
    char* text = c.getText();
    EXPECT_EQ(std::string(text).substr(0, 2), "5\n");
    ZpResource::freeString(text);
}

struct MarkedConsole : ZpConsole {
    using ZpConsole::ZpConsole;
};

TEST(ZpConsole, FactoryMakesTheWindowLayersConsole)
{
    // The factory outlives this test, so the previous one is kept and put back. The check between
    // is an EXPECT, which lets the test go on to restore it even on failure.
    ZpConsole::Factory old = ZpConsole::setFactory([](ZpConsoleCallback* cb) -> ZpConsole* { return new MarkedConsole(cb); });
    std::unique_ptr<ZpConsole> c(ZpConsole::create(nullptr));
    EXPECT_NE(dynamic_cast<MarkedConsole*>(c.get()), nullptr);
    ZpConsole::setFactory(old);
    std::unique_ptr<ZpConsole> plain(ZpConsole::create(nullptr));
    EXPECT_EQ(dynamic_cast<MarkedConsole*>(plain.get()), nullptr);
}

} // namespace
