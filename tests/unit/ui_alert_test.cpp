// Alerts: the alert controller and the old-style alert view and action sheet.

#include "platform/ui/alert.h"
#include "platform/ui/custom_action_sheet.h"
#include "platform/ui/hud.h"
#include "platform/ui/scroll_view.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Fixture for every test here: each test starts with a fresh page controller already shown on a
// window, so presentations, key presses and taps all have a screen to go to.
class UiAlert : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ViewController>();
        window = showOnWindow(page);
    }
    // Kept for the whole test so presentations have a parent; one test resets window to run with
    // no key window at all.
    std::shared_ptr<ViewController> page;
    std::shared_ptr<Window> window;
};

// Checks the order dismiss-then-handler: the tap only starts the dismissal, and the handler runs
// once kAlertPresentDuration has passed and the page no longer presents anything.
TEST_F(UiAlert, TappingAnActionDismissesTheAlertThenRunsItsHandlerOnce) {
    auto alert = AlertController::make(std::nullopt, "Delete it?", AlertControllerStyle::Alert);
    std::vector<std::string> ran;
    alert->addAction(
        AlertAction::make("no", AlertActionStyle::Cancel, [&](AlertAction& a) { ran.push_back(a.title()); }));
    alert->addAction(AlertAction::make("yes", AlertActionStyle::Default, [&](AlertAction& a) {
        ran.push_back(a.title());
        // Inside the handler the page must already have no presented controller, which proves the
        // dismissal finished before the callback ran.
        EXPECT_EQ(page->presentedViewController(), nullptr) << "gone before the handler runs";
    }));
    ASSERT_TRUE(page->presentViewController(alert, true));
    // Lets the appearing animation finish; from then on presentedViewController is the alert.
    advance(ViewController::kAlertPresentDuration);
    EXPECT_EQ(page->presentedViewController(), alert);
    EXPECT_TRUE(page->isVisible()) << "an alert leaves the page on screen";

    EXPECT_TRUE(alert->tapActionTitled("yes"));
    // After one action has been tapped, any further tap on the same alert is refused, even on
    // another button, so at most one handler runs per alert.
    EXPECT_FALSE(alert->tapActionTitled("no")) << "one press per alert";
    // Handlers are deferred: straight after the tap nothing has run yet.
    EXPECT_TRUE(ran.empty());
    advance(ViewController::kAlertPresentDuration);
    EXPECT_EQ(ran, std::vector<std::string>{"yes"});
    // The alert's view is taken out of the view tree once the dismissal is over.
    EXPECT_EQ(alert->view()->superview(), nullptr);
}

// A tap during the appearing animation first completes the presentation, so its completion block
// runs at once, then dismisses and runs the handler; afterwards the page is free to present again.
TEST_F(UiAlert, PressingBeforeTheAlertHasFinishedAppearingStillWorks) {
    auto alert = AlertController::make("t", std::nullopt, AlertControllerStyle::Alert);
    int ran = 0;
    bool presented = false;
    alert->addAction(AlertAction::make("ok", AlertActionStyle::Default, [&](AlertAction&) { ++ran; }));
    page->presentViewController(alert, true, [&] { presented = true; });
    // tapAction takes an index into actions(), here 0 for "ok".
    EXPECT_TRUE(alert->tapAction(0));
    EXPECT_TRUE(presented) << "the presentation is completed first";
    advance(1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    // Presenting another alert without animation succeeds only because the page has no presented
    // controller left.
    EXPECT_TRUE(
        page->presentViewController(AlertController::make("next", std::nullopt, AlertControllerStyle::Alert), false));
}

// Buttons are found through buttonForAction after drain and layoutIfNeeded, then tapped where they
// are drawn rather than by calling the action.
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
    // With three actions the buttons stack, each as wide as the alert, kAlertWidth; with two they
    // sit side by side, as a later test checks.
    EXPECT_EQ(b->frame().width, AlertController::kAlertWidth) << "three buttons stack";
    // tapOnScreen hits the button at its drawn position, so a wrong frame would send the tap to
    // another button or miss.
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
    // A second Cancel action is refused and not added, so actions() keeps two entries.
    EXPECT_FALSE(alert->addAction(AlertAction::make("cancel 2", AlertActionStyle::Cancel)));
    EXPECT_EQ(alert->actions().size(), 2u);
    // displayedActions is not the order added: for two alert buttons cancel comes first, on the
    // left, though it was added second.
    EXPECT_EQ(alert->displayedActions(), (std::vector<std::shared_ptr<AlertAction>>{cancel, ok}))
        << "two buttons side by side, cancel on the left";

    auto sheet = AlertController::make("t", std::nullopt, AlertControllerStyle::ActionSheet);
    auto first = AlertAction::make("first", AlertActionStyle::Default);
    sheet->addAction(cancel);
    sheet->addAction(first);
    // In an action sheet cancel comes last, at the bottom, even when added first: added {cancel,
    // first}, shown {first, cancel}.
    EXPECT_EQ(sheet->displayedActions(), (std::vector<std::shared_ptr<AlertAction>>{first, cancel}));
    EXPECT_FALSE(sheet->addTextField()) << "no text fields in a sheet";

    page->presentViewController(sheet, false);
    drain();
    window->layoutIfNeeded();
    auto cancelButton = sheet->buttonForAction(cancel);
    ASSERT_TRUE(cancelButton);
    // convertRect with nullptr gives the frame in window coordinates.
    Rect f = cancelButton->convertRect(cancelButton->bounds(), nullptr);
    // With the window 667 tall and 375 wide, the cancel button's bottom edge sits kSheetMargin
    // above the bottom and its width is 375 less one margin on each side.
    EXPECT_EQ(f.maxY(), 667 - AlertController::kSheetMargin) << "cancel at the bottom";
    EXPECT_EQ(f.width, 375 - 2 * AlertController::kSheetMargin);
}

// The text field's configure callback sets its starting text; the handler reads the field at tap
// time, so "typed" replaces "default".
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

// One delegate serves both old-style types, recording each index it is told in its own list, in
// the order received.
struct RecordingDelegate : AlertViewDelegate, ActionSheetDelegate {
    void alertView(AlertView&, int index) override { alertIndexes.push_back(index); }
    void actionSheet(ActionSheet&, int index) override { sheetIndexes.push_back(index); }
    std::vector<int> alertIndexes, sheetIndexes;
};

// The old-style AlertView puts the cancel title at index 0 and the other titles after it, so
// "open" is 1; show() creates a controller for it and lists it in ButtonAlert::visibleAlerts.
TEST_F(UiAlert, OldStyleAlertViewReportsTheButtonIndex) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert =
        std::make_shared<AlertView>("message_recevied", "hello", delegate, "cancel", std::vector<std::string>{"open"});
    EXPECT_EQ(alert->cancelButtonIndex, 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "open");
    alert->show();
    advance(1);
    EXPECT_EQ(ButtonAlert::visibleAlerts().size(), 1u);
    ASSERT_TRUE(alert->controller());
    EXPECT_EQ(alert->controller()->message(), "hello");

    EXPECT_TRUE(alert->tapButton(1));
    // The delegate is told at the press, before the dismissal animation, unlike AlertController
    // handlers, which wait for it.
    EXPECT_EQ(delegate->alertIndexes, std::vector<int>{1}) << "told at the press";
    advance(1);
    EXPECT_TRUE(ButtonAlert::visibleAlerts().empty());
    EXPECT_FALSE(alert->isVisible());
    // Once dismissed, tapButton returns false and the delegate hears nothing more.
    EXPECT_FALSE(alert->tapButton(0));
}

// addButtonWithTitle returns the new button's index, 0, 1 and 2 here; the last is stored as
// cancelButtonIndex, and the controller then gives that action the Cancel style.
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
    // An index past the buttons, 7 with three buttons, is refused.
    EXPECT_FALSE(sheet->tapButton(7));
}

// With the fixture's window reset there is no key window; show() still marks the alert visible,
// and tapButton still calls onClick with the index and hides it at once, with no advance needed.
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

// Timing: the tap on the sheet starts its dismissal, and a quarter of kAlertPresentDuration later,
// while the sheet is still being dismissed, the follow-up alert's show() is called; once the sheet
// is gone that alert must be the page's presented controller and answer taps.
TEST_F(UiAlert, AnAlertShownWhileASheetIsGoingComesOnScreenOnceItIsGone) {
    // A sheet's choice often leads to a question (another application asking
    // the person) before the sheet has finished sliding away.
    auto sheet = std::make_shared<ActionSheet>("share_to");
    sheet->addButtonWithTitle("friend");
    sheet->cancelButtonIndex = sheet->addButtonWithTitle("cancel");
    std::shared_ptr<AlertView> asked;
    int answered = -1;
    // onClick only creates the follow-up alert; showing it waits until the sheet is part-way
    // through leaving.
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
    // Confirms the alert really is shown while the sheet is still leaving, the case under test.
    ASSERT_TRUE(page->presentedViewController() && page->presentedViewController()->isBeingDismissed());
    asked->show();
    advance(1);
    ASSERT_TRUE(asked->controller());
    EXPECT_EQ(page->presentedViewController(), asked->controller()) << "the question is not on screen";
    // Index 1 is "Share", the first title after the cancel title.
    auto share = asked->controller()->buttonForAction(asked->controller()->actions()[1]);
    ASSERT_TRUE(uitest::tapOnScreen(share));
    advance(1);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

// ---- the keyboard ----

struct KeyCase {
    // Label handed to SCOPED_TRACE so a failing case names itself.
    const char* what;
    AlertControllerStyle style;
    std::vector<std::pair<const char*, AlertActionStyle>> actions;
    Key key;
    const char* pressed;  // the action that runs; "" none
};

// Return presses a lone button, or the Default one when paired with a Cancel; Escape presses a
// lone button or the Cancel one; a Destructive choice, three choices, or Return on a sheet press
// nothing, while Escape on a sheet presses its cancel. Every key is taken while the alert owns the
// keyboard.
TEST_F(UiAlert, AnAlertOnTopTakesReturnAndEscapeAndEveryOtherKey) {
    using S = AlertActionStyle;
    const KeyCase cases[] = {
        {"a page's alert: Return", AlertControllerStyle::Alert, {{"ok", S::Default}}, Key::Return, "ok"},
        {"a page's alert: Escape", AlertControllerStyle::Alert, {{"ok", S::Default}}, Key::Escape, "ok"},
        {"a confirm: Return",
         AlertControllerStyle::Alert,
         {{"no", S::Cancel}, {"yes", S::Default}},
         Key::Return,
         "yes"},
        {"a confirm: Escape", AlertControllerStyle::Alert, {{"no", S::Cancel}, {"yes", S::Default}}, Key::Escape, "no"},
        {"a confirm: another key",
         AlertControllerStyle::Alert,
         {{"no", S::Cancel}, {"yes", S::Default}},
         Key::Other,
         ""},
        {"one cancel button: Return", AlertControllerStyle::Alert, {{"ok", S::Cancel}}, Key::Return, "ok"},
        {"a destructive choice: Return",
         AlertControllerStyle::Alert,
         {{"cancel", S::Cancel}, {"delete", S::Destructive}},
         Key::Return,
         ""},
        {"three choices: Return",
         AlertControllerStyle::Alert,
         {{"a", S::Default}, {"b", S::Default}, {"c", S::Default}},
         Key::Return,
         ""},
        {"three choices: Escape",
         AlertControllerStyle::Alert,
         {{"a", S::Default}, {"b", S::Default}, {"c", S::Default}},
         Key::Escape,
         ""},
        {"a sheet: Return",
         AlertControllerStyle::ActionSheet,
         {{"one", S::Default}, {"cancel", S::Cancel}},
         Key::Return,
         ""},
        {"a sheet: Escape",
         AlertControllerStyle::ActionSheet,
         {{"one", S::Default}, {"cancel", S::Cancel}},
         Key::Escape,
         "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto alert = AlertController::make("t", "m", c.style);
        std::string ran;
        for (auto& [title, style] : c.actions)
            alert->addAction(AlertAction::make(title, style, [&](AlertAction& a) { ran += a.title(); }));
        ASSERT_TRUE(page->presentViewController(alert, true));
        advance(1);
        // While presented, the alert owns the window's keyboard.
        EXPECT_EQ(window->keyboardOwner(), alert);
        EXPECT_TRUE(window->keyDown(c.key)) << "no key reaches the page";
        advance(1);
        EXPECT_EQ(ran, c.pressed);
        // Cases that pressed nothing leave the alert up; it is dismissed without animation so the
        // next case can present.
        if (page->presentedViewController()) page->dismissViewController(false);
        drain();
    }
    // After the last case and drain no keyboard owner remains, and Return is no longer taken.
    EXPECT_FALSE(window->keyboardOwner());
    EXPECT_FALSE(window->keyDown(Key::Return)) << "without a panel keys go to the page";
}

// The first Return presses "yes"; a second Return while the alert is going is still taken but runs
// nothing, so yes ends at 1; once the alert has gone, Return is not taken.
TEST_F(UiAlert, ASecondReturnWhileTheAlertGoesIsTakenAndAnswersNothing) {
    auto alert = AlertController::make(std::nullopt, "Pay?", AlertControllerStyle::Alert);
    int yes = 0;
    alert->addAction(AlertAction::make("no", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::make("yes", AlertActionStyle::Default, [&](AlertAction&) { ++yes; }));
    page->presentViewController(alert, false);
    EXPECT_TRUE(window->keyDown(Key::Return));
    EXPECT_TRUE(window->keyDown(Key::Return)) << "the page does not get it either";
    advance(1);
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(window->keyDown(Key::Return));
}

// A CustomActionSheet with a cancelAction takes Return without doing anything; Escape closes it
// and calls onCancel once, as its cancel button would.
TEST_F(UiAlert, EscapeClosesACustomSheetAsItsCancelButtonDoes) {
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->customView = std::make_shared<View>(Rect{0, 0, 100, 80});
    sheet->cancelAction = SheetCancelAction{"cancel"};
    int cancelled = 0;
    sheet->onCancel = [&] { ++cancelled; };
    sheet->show();
    advance(1);
    EXPECT_TRUE(window->keyDown(Key::Return)) << "taken, answering nothing";
    advance(1);
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_TRUE(window->keyDown(Key::Escape));
    advance(1);
    EXPECT_FALSE(sheet->isShowing());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

// ---- a long message ----

TEST_F(UiAlert, ALongMessageScrollsAndTheButtonsStayOnScreen) {
    // A 6000-character message is more than fits, so layout must keep the box inside the window
    // and scroll the message instead.
    auto alert = AlertController::make("Notice", std::string(6000, 'x'), AlertControllerStyle::Alert);
    int pressed = -1;
    alert->addAction(AlertAction::make("cancel", AlertActionStyle::Cancel, [&](AlertAction&) { pressed = 0; }));
    alert->addAction(AlertAction::make("open", AlertActionStyle::Default, [&](AlertAction&) { pressed = 1; }));
    page->presentViewController(alert, false);
    drain();
    window->layoutIfNeeded();
    auto open = alert->buttonForAction(alert->actions()[1]);
    ASSERT_TRUE(open);
    Rect onScreen = open->convertToWindow(open->bounds());
    // The button's bottom edge on screen may go no lower than 667 less kPadding.
    EXPECT_LE(onScreen.maxY(), 667 - AlertController::kPadding) << "the button stays on screen";
    // The alert view's first subview is the box; its top may not be above kPadding.
    EXPECT_GE(alert->view()->subviews().front()->frame().y, AlertController::kPadding) << "the box fits";

    // The message scrolls under the wheel to its end.
    auto middle = Point{187, 300};
    std::shared_ptr<ScrollView> scroller;
    // Walks up from the view under the point until it reaches a ScrollView, or runs out of
    // superviews.
    for (auto v = window->viewAt(middle); v && !scroller; v = v->superview())
        scroller = std::dynamic_pointer_cast<ScrollView>(v);
    ASSERT_TRUE(scroller) << "the message lies in a scroll view";
    // A huge wheel delta of 100000 must stop at maxContentOffset; an offset above 0 shows there
    // was something to scroll.
    EXPECT_NE(window->scrollWheel(middle, {0, 100000}), WheelResult::Ignored);
    EXPECT_EQ(scroller->contentOffset().y, scroller->maxContentOffset().y);
    EXPECT_GT(scroller->contentOffset().y, 0);

    ASSERT_TRUE(uitest::tapOnScreen(open));
    advance(1);
    EXPECT_EQ(pressed, 1);
}

// The same for a sheet: every button lies within the window, from kPadding down to 667, and the
// box's top is not above kPadding.
TEST_F(UiAlert, ALongSheetMessageScrollsAndTheSheetStaysOnScreen) {
    auto sheet = AlertController::make("t", std::string(6000, 'y'), AlertControllerStyle::ActionSheet);
    bool chosen = false;
    sheet->addAction(AlertAction::make("one", AlertActionStyle::Default, [&](AlertAction&) { chosen = true; }));
    sheet->addAction(AlertAction::make("cancel", AlertActionStyle::Cancel));
    page->presentViewController(sheet, false);
    drain();
    window->layoutIfNeeded();
    for (auto& action : sheet->actions()) {
        auto b = sheet->buttonForAction(action);
        ASSERT_TRUE(b);
        Rect f = b->convertToWindow(b->bounds());
        EXPECT_GE(f.y, AlertController::kPadding) << action->title();
        EXPECT_LE(f.maxY(), 667) << action->title();
    }
    EXPECT_GE(sheet->view()->subviews().front()->frame().y, AlertController::kPadding) << "the title runs off the top";
    ASSERT_TRUE(uitest::tapOnScreen(sheet->buttonForAction(sheet->actions()[0])));
    advance(1);
    EXPECT_TRUE(chosen);
}

// Layout passes reuse existing buttons, giving the same button pointer after a second layout; an
// action added while shown gets a button at the next layout, and with two buttons cancel sits at x
// 0 and ok moves to kAlertWidth / 2.
TEST_F(UiAlert, LayoutKeepsTheButtonsAndAnAddedActionGetsOne) {
    auto alert = AlertController::make("t", "m", AlertControllerStyle::Alert);
    auto ok = AlertAction::make("ok", AlertActionStyle::Default);
    alert->addAction(ok);
    page->presentViewController(alert, false);
    drain();
    window->layoutIfNeeded();
    auto button = alert->buttonForAction(ok);
    ASSERT_TRUE(button);
    alert->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(alert->buttonForAction(ok), button) << "not made again at each layout";

    auto cancel = AlertAction::make("cancel", AlertActionStyle::Cancel);
    alert->addAction(cancel);
    window->layoutIfNeeded();
    ASSERT_TRUE(alert->buttonForAction(cancel));
    EXPECT_EQ(alert->buttonForAction(cancel)->frame().x, 0) << "cancel on the left";
    EXPECT_EQ(alert->buttonForAction(ok)->frame().x, AlertController::kAlertWidth / 2);
    EXPECT_TRUE(alert->buttonForAction(ok)->superview()) << "on screen";
}

// ---- above every view ----

TEST_F(UiAlert, AViewAddedToTheWindowWhileAnAlertShowsGoesUnderIt) {
    auto alert = std::make_shared<AlertView>("alert", "notice", std::weak_ptr<AlertViewDelegate>(), "ok");
    alert->show();
    advance(1);
    auto cover = std::make_shared<View>(window->bounds());
    cover->setBackgroundColor(Color::white());
    window->addSubview(cover);
    // A view added to the window while the alert shows goes under the alert's view, which stays
    // last in subviews.
    EXPECT_EQ(window->subviews().back(), alert->controller()->view()) << "the alert stays on top";
    auto toast = HUD::showHUDAddedTo(window, false);
    ASSERT_TRUE(toast);
    // A HUD goes above the alert; it is removed before the tap so the tap reaches the alert's
    // button.
    EXPECT_EQ(window->subviews().back(), toast) << "a passing message shows above it";
    toast->removeFromSuperview();
    auto ok = alert->controller()->buttonForAction(alert->controller()->actions()[0]);
    ASSERT_TRUE(uitest::tapOnScreen(ok)) << "and can be answered";
    advance(1);
    EXPECT_FALSE(alert->isVisible());

    // What an alert presents stands above it.
    auto question = AlertController::make("q", std::nullopt, AlertControllerStyle::Alert);
    question->addAction(AlertAction::make("ok", AlertActionStyle::Default));
    ASSERT_TRUE(page->presentViewController(question, false));
    auto above = std::make_shared<ViewController>();
    // An alert can itself present a controller, and that controller's view is placed above the
    // alert's in the window.
    ASSERT_TRUE(question->presentViewController(above, false));
    EXPECT_EQ(window->subviews().back(), above->view());
}

}  // namespace
