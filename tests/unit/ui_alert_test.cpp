// Alerts: the alert controller and the old-style alert view and action sheet.

#include "platform/ui/alert.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

class UiAlert : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ViewController>();
        window = showOnWindow(page);
    }
    std::shared_ptr<ViewController> page;
    std::shared_ptr<Window> window;
};

TEST_F(UiAlert, TappingAnActionDismissesTheAlertThenRunsItsHandlerOnce) {
    auto alert = AlertController::make(std::nullopt, "Delete it?", AlertControllerStyle::Alert);
    std::vector<std::string> ran;
    alert->addAction(AlertAction::make("no", AlertActionStyle::Cancel, [&](AlertAction& a) { ran.push_back(a.title()); }));
    alert->addAction(AlertAction::make("yes", AlertActionStyle::Default, [&](AlertAction& a) {
        ran.push_back(a.title());
        EXPECT_EQ(page->presentedViewController(), nullptr) << "gone before the handler runs";
    }));
    ASSERT_TRUE(page->presentViewController(alert, true));
    advance(ViewController::kAlertPresentDuration);
    EXPECT_EQ(page->presentedViewController(), alert);
    EXPECT_TRUE(page->isVisible()) << "an alert leaves the page on screen";

    EXPECT_TRUE(alert->tapActionTitled("yes"));
    EXPECT_FALSE(alert->tapActionTitled("no")) << "one press per alert";
    EXPECT_TRUE(ran.empty());
    advance(ViewController::kAlertPresentDuration);
    EXPECT_EQ(ran, std::vector<std::string>{"yes"});
    EXPECT_EQ(alert->view()->superview(), nullptr);
}

TEST_F(UiAlert, PressingBeforeTheAlertHasFinishedAppearingStillWorks) {
    auto alert = AlertController::make("t", std::nullopt, AlertControllerStyle::Alert);
    int ran = 0;
    bool presented = false;
    alert->addAction(AlertAction::make("ok", AlertActionStyle::Default, [&](AlertAction&) { ++ran; }));
    page->presentViewController(alert, true, [&] { presented = true; });
    EXPECT_TRUE(alert->tapAction(0));
    EXPECT_TRUE(presented) << "the presentation is completed first";
    advance(1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_TRUE(page->presentViewController(AlertController::make("next", std::nullopt, AlertControllerStyle::Alert),
                                            false));
}

TEST_F(UiAlert, ButtonsAreTappableAtTheirPlaceOnScreen) {
    auto alert = AlertController::make("Title", "Message", AlertControllerStyle::Alert);
    int pressed = -1;
    alert->addAction(AlertAction::make("a", AlertActionStyle::Default, [&](AlertAction&) { pressed = 0; }));
    alert->addAction(AlertAction::make("b", AlertActionStyle::Default, [&](AlertAction&) { pressed = 1; }));
    alert->addAction(AlertAction::make("c", AlertActionStyle::Default, [&](AlertAction&) { pressed = 2; }));
    page->presentViewController(alert, false);
    drain();
    window->layoutIfNeeded();
    auto b = alert->buttonForAction(alert->actions()[1]);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->frame().width, AlertController::kAlertWidth) << "three buttons stack";
    ASSERT_TRUE(uitest::tapOnScreen(b));
    advance(1);
    EXPECT_EQ(pressed, 1);
}

TEST_F(UiAlert, ButtonOrderAndCancelRules) {
    auto alert = AlertController::make("t", std::nullopt, AlertControllerStyle::Alert);
    auto ok = AlertAction::make("ok", AlertActionStyle::Default);
    auto cancel = AlertAction::make("cancel", AlertActionStyle::Cancel);
    alert->addAction(ok);
    alert->addAction(cancel);
    EXPECT_FALSE(alert->addAction(AlertAction::make("cancel 2", AlertActionStyle::Cancel)));
    EXPECT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->displayedActions(), (std::vector<std::shared_ptr<AlertAction>>{cancel, ok}))
        << "two buttons side by side, cancel on the left";

    auto sheet = AlertController::make("t", std::nullopt, AlertControllerStyle::ActionSheet);
    auto first = AlertAction::make("first", AlertActionStyle::Default);
    sheet->addAction(cancel);
    sheet->addAction(first);
    EXPECT_EQ(sheet->displayedActions(), (std::vector<std::shared_ptr<AlertAction>>{first, cancel}));
    EXPECT_FALSE(sheet->addTextField()) << "no text fields in a sheet";

    page->presentViewController(sheet, false);
    drain();
    window->layoutIfNeeded();
    auto cancelButton = sheet->buttonForAction(cancel);
    ASSERT_TRUE(cancelButton);
    Rect f = cancelButton->convertRect(cancelButton->bounds(), nullptr);
    EXPECT_EQ(f.maxY(), 667 - AlertController::kSheetMargin) << "cancel at the bottom";
    EXPECT_EQ(f.width, 375 - 2 * AlertController::kSheetMargin);
}

TEST_F(UiAlert, PromptReadsItsTextField) {
    auto alert = AlertController::make(std::nullopt, "Name?", AlertControllerStyle::Alert);
    ASSERT_TRUE(alert->addTextField([](TextField& f) { f.setText("default"); }));
    std::optional<std::string> answer;
    auto field = alert->textFields().front();
    alert->addAction(AlertAction::make("ok", AlertActionStyle::Default, [&](AlertAction&) { answer = field->text(); }));
    page->presentViewController(alert, true);
    advance(1);
    field->setText("typed");
    alert->tapAction(0);
    advance(1);
    EXPECT_EQ(answer, "typed");
}

struct RecordingDelegate : AlertViewDelegate, ActionSheetDelegate {
    void alertView(AlertView&, int index) override { alertIndexes.push_back(index); }
    void actionSheet(ActionSheet&, int index) override { sheetIndexes.push_back(index); }
    std::vector<int> alertIndexes, sheetIndexes;
};

TEST_F(UiAlert, OldStyleAlertViewReportsTheButtonIndex) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert = std::make_shared<AlertView>("message_recevied", "hello", delegate, "cancel",
                                             std::vector<std::string>{"open"});
    EXPECT_EQ(alert->cancelButtonIndex, 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "open");
    alert->show();
    advance(1);
    EXPECT_EQ(ButtonAlert::visibleAlerts().size(), 1u);
    ASSERT_TRUE(alert->controller());
    EXPECT_EQ(alert->controller()->message(), "hello");

    EXPECT_TRUE(alert->tapButton(1));
    EXPECT_EQ(delegate->alertIndexes, std::vector<int>{1}) << "told at the press";
    advance(1);
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty());
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(alert->tapButton(0));
}

TEST_F(UiAlert, OldStyleActionSheetWithItsCancelButton) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto sheet = std::make_shared<ActionSheet>("more", delegate);
    sheet->addButtonWithTitle("one");
    sheet->addButtonWithTitle("two");
    sheet->cancelButtonIndex = sheet->addButtonWithTitle("cancel");
    sheet->showInView(page->view());
    advance(1);
    ASSERT_TRUE(sheet->controller());
    EXPECT_EQ(sheet->controller()->actions()[2]->style(), AlertActionStyle::Cancel);
    sheet->tapButton(2);
    EXPECT_EQ(delegate->sheetIndexes, std::vector<int>{2});
    EXPECT_FALSE(sheet->tapButton(7));
}

TEST_F(UiAlert, AlertViewWithoutAScreenCanStillBePressed) {
    window.reset();  // no key window
    int clicked = -1;
    auto alert = std::make_shared<AlertView>("t", "m", std::weak_ptr<AlertViewDelegate>(), "ok");
    alert->onClick = [&](AlertView&, int i) { clicked = i; };
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->tapButton(0));
    EXPECT_EQ(clicked, 0);
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(UiAlert, AnAlertShownWhileASheetIsGoingComesOnScreenOnceItIsGone) {
    // A sheet's choice often leads to a question (another application asking
    // the person) before the sheet has finished sliding away.
    auto sheet = std::make_shared<ActionSheet>("share_to");
    sheet->addButtonWithTitle("friend");
    sheet->cancelButtonIndex = sheet->addButtonWithTitle("cancel");
    std::shared_ptr<AlertView> asked;
    int answered = -1;
    sheet->onClick = [&](ActionSheet&, int) {
        asked = std::make_shared<AlertView>("WeChat", "Share?", std::weak_ptr<AlertViewDelegate>(), "Cancel",
                                            std::vector<std::string>{"Share"});
        asked->onClick = [&](AlertView&, int i) { answered = i; };
    };
    sheet->showInView(page->view());
    advance(1);
    ASSERT_TRUE(uitest::tapOnScreen(sheet->controller()->buttonForAction(sheet->controller()->actions()[0])));
    ASSERT_TRUE(asked);
    advance(ViewController::kAlertPresentDuration / 4);
    ASSERT_TRUE(page->presentedViewController() && page->presentedViewController()->isBeingDismissed());
    asked->show();
    advance(1);
    ASSERT_TRUE(asked->controller());
    EXPECT_EQ(page->presentedViewController(), asked->controller()) << "the question is not on screen";
    auto share = asked->controller()->buttonForAction(asked->controller()->actions()[1]);
    ASSERT_TRUE(uitest::tapOnScreen(share));
    advance(1);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

}  // namespace
