/*
 * Exercises the headless host through its container interface, first alone and then as the host of
 * a transaction manager. Status text set on the host appears once its loop has run, so the tests
 * drive the loop themselves before they look. Threads are made through the host but started,
 * awaited and deleted through the thread manager, and the host can be told to fail at making them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "VbString.h"
#include "ZpHeadlessContainer.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZptThreadManager.h"

namespace {

// Limit for a wait on the loop, so that a result which does not come fails the test instead of
// hanging it.
constexpr uint32_t kSafetyMs = 10000;

TEST(HeadlessContainerTest, ParametersAnswerByKind) {
  ZpHeadlessContainer host;
  host.setVisibleUI(false);
  host.setBackgroundColor(0x00336699);

  // Starts out non-null, so the null found afterwards must have been written by the call; the 7
  // below serves the same end.
  void* pointer = &host;
  EXPECT_EQ(host.getParameter(0, &pointer), ZP_SUCCESS);
  EXPECT_EQ(pointer, nullptr);
  uint32_t visible = 7;
  EXPECT_EQ(host.getParameter(2, &visible), ZP_SUCCESS);
  EXPECT_EQ(visible, 0u);
  int32_t color = 0;
  EXPECT_EQ(host.getParameter(3, &color), ZP_SUCCESS);
  EXPECT_EQ(color, 0x00336699);

  // Kinds 1 and 4 are refused, and the 42 shows that a refusal leaves the output as it was.
  int32_t untouched = 42;
  EXPECT_EQ(host.getParameter(1, &untouched), ZP_FAILURE);
  EXPECT_EQ(host.getParameter(4, &untouched), ZP_FAILURE);
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(host.getParameter(2, nullptr), ZP_FAILURE);
}

TEST(HeadlessContainerTest, NoBackgroundColourByDefault) {
  ZpHeadlessContainer host;
  int32_t color = 0;
  EXPECT_EQ(host.getParameter(3, &color), ZP_SUCCESS);
  // With no colour set the answer is -1, whose top byte is set, unlike that of a 0x00RRGGBB
  // colour.
  EXPECT_EQ(color, -1);
}

TEST(HeadlessContainerTest, WindowSlotsGiveTheFixedAnswers) {
  ZpHeadlessContainer host;
  ZpHostRect rect{0, 0, 10, 10};
  EXPECT_EQ(host.requestRepaint(), ZP_SUCCESS);
  EXPECT_EQ(host.getRepaintCount(), 1);
  EXPECT_EQ(host.invalidateRect(&rect, 1), ZP_SUCCESS);
  EXPECT_EQ(host.invalidateRect(nullptr, 0), ZP_SUCCESS);
  EXPECT_EQ(host.setCapture(1), ZP_SUCCESS);
  // Capture is remembered as a flag, while the window handle asked for next stays null.
  EXPECT_TRUE(host.hasCapture());
  EXPECT_EQ(host.getCapture(), nullptr);
  EXPECT_EQ(host.setFocus(), ZP_SUCCESS);
  EXPECT_EQ(host.getFocus(), nullptr);
  EXPECT_EQ(host.reserved1(1, 2), ZP_SUCCESS);
  EXPECT_EQ(host.reserved11(1, 2, 3), 0u);
  EXPECT_EQ(host.reserved16(1), 0x20000001u);
}

TEST(HeadlessContainerTest, StatusTextIsCopiedAndShownOnTheLoop) {
  ZpHeadlessContainer host;
  {
    // This string is gone before the loop runs, so the text shown later has to come from a copy.
    VbString text("Loading world");
    EXPECT_EQ(host.setStatusText(text), ZP_SUCCESS);
  }
  EXPECT_EQ(host.getStatusText(), "");
  host.getLoop().runUntilIdle();
  EXPECT_EQ(host.getStatusText(), "Loading world");
}

TEST(HeadlessContainerTest, JavaIsNotAvailable) {
  ZpHeadlessContainer host;
  EXPECT_EQ(host.createJavaLanguage(nullptr, nullptr, nullptr), nullptr);
  // These calls have no result to compare; the test is that they return.
  host.fireObserver(0, nullptr, nullptr, 0, 0);
  host.fireObserver(0, nullptr, nullptr, 0, 1);
  host.notifyObserver(0, nullptr, 0);
}

uint32_t returnArgument(void* arg) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)); }

TEST(HeadlessContainerTest, CreatesThreadsThatAreNotYetStartedUnlessTold) {
  ZpHeadlessContainer host;
  ZptThreadManager* threads = ZptThreadManager::getThreadManager();
  // The 5 travels to the thread as its argument and comes back as its exit code. The thread must
  // not run yet, as its state is read before start().
  ZptThread* thread = host.createThread(&returnArgument, reinterpret_cast<void*>(uintptr_t{5}), 3, 1, 3);
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(thread->isStarted());
  EXPECT_EQ(thread->getPriority(), 3);
  EXPECT_EQ(thread->getFlags(), 1);
  EXPECT_EQ(thread->getStackClass(), 3);
  EXPECT_EQ(threads->start(thread), ZPT_OK);
  EXPECT_EQ(threads->wait(thread, ZPT_WAIT_FOREVER), ZPT_OK);
  EXPECT_EQ(thread->getExitCode(), 5u);
  // Deleted only after the wait and the reading of the exit code.
  threads->deleteThread(thread);

  host.setCreateThreadFails(true);
  EXPECT_EQ(host.createThread(&returnArgument, nullptr, 3, 1, 3), nullptr);
}

// A transaction that reports to the host from the transaction thread, as the browser
// interface's setDescription does.
class StatusTransaction : public ZpTransaction {
public:
  explicit StatusTransaction(ZpHeadContainer* host) : host_(host) {}
  uint32_t execute() override { return host_->setStatusText(VbString("from the worker")); }

private:
  ZpHeadContainer* host_;
};

TEST(HeadlessContainerTest, HostsATransactionManager) {
  ZpHeadlessContainer host;
  ZpTransactionManager manager(nullptr);
  ASSERT_EQ(manager.start(&host), ZP_TM_DONE);
  // Only the top byte of the status is compared; the low 24 bits may differ.
  EXPECT_EQ(manager.submitTransaction(new StatusTransaction(&host), 0, ZpTransactionManager::kRender) & 0xff000000u,
            0x21000000u);
  // The transaction sets the text on another thread, and this thread has to run the loop for it to
  // appear.
  EXPECT_TRUE(host.getLoop().runUntil([&] { return host.getStatusText() == "from the worker"; }, kSafetyMs));
  manager.shutdown();
  EXPECT_FALSE(manager.isRunning());
}

TEST(HeadlessContainerTest, HostWhoseThreadCreationFailsLeavesSubmittersUnblocked) {
  ZpHeadlessContainer host;
  host.setCreateThreadFails(true);
  ZpTransactionManager manager(nullptr);
  EXPECT_EQ(manager.start(&host), ZP_TM_FAILED);
  auto* transaction = new StatusTransaction(&host);
  // The test's own reference keeps the transaction alive across the refused submission, until
  // unref() below.
  transaction->ref();
  // There is no thread to execute the transaction, so this must come back with a status and not
  // wait.
  EXPECT_EQ(manager.submitTransaction(transaction, 1, ZpTransactionManager::kRender), ZP_TM_NOT_RUNNING);
  transaction->unref();
}

}  // namespace
