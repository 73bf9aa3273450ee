/*
 * Builds a centred progress overlay from a rounded box, two labels, an activity indicator and a
 * bar, plus an optional custom view. The parts are made in the constructor, attached on the first
 * layout by ensureParts, and the indicator shown in the box is picked by updateIndicator from the
 * mode. show and the two hide calls drive showing_, optional main-loop timers and fade animations.
 * Every show and every real hide bumps generation_, so any timer or fade completion scheduled
 * earlier finds a different generation and does nothing. done then finishes each show at most
 * once: it stops the spinner, detaches the HUD and runs the completion.
 */
#include "platform/ui/loop_scope.h"
#include "platform/ui/hud.h"

#include "platform/ui/animation.h"

#include <algorithm>

namespace platform::ui {

HUD::HUD(const Rect& frame) : View(frame) {
    // The HUD starts invisible; show raises alpha to 1. The parts below are only created here,
    // because ensureParts attaches them and it returns while weak_from_this is expired, as it is
    // during construction.
    setAlpha(0);
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(boxColor);
    box_->setCornerRadius(5);
    box_->setUserInteractionEnabled(false);
    label_ = std::make_shared<Label>();
    label_->setFont(Font::boldSystem(kLabelFontSize));
    label_->setTextAlignment(TextAlignment::Center);
    // Zero lines lets the text wrap without limit inside maxWidth.
    label_->setNumberOfLines(0);
    details_ = std::make_shared<Label>();
    details_->setFont(Font::boldSystem(kDetailsFontSize));
    details_->setTextAlignment(TextAlignment::Center);
    details_->setNumberOfLines(0);
    activity_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    // The bar keeps this fixed frame, and layoutSubviews uses that frame size as its item size.
    bar_ = std::make_shared<ProgressBar>(Rect{0, 0, kBarWidth, kBarHeight});
    bar_->trackTintColor = Color::clear();
}

// Cancels pending min-show and delay timers; their callbacks also hold only weak pointers.
HUD::~HUD() { cancelTimers(); }

std::shared_ptr<HUD> HUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    if (!view) return nullptr;
    Rect b = view->bounds();
    // The HUD's frame equals the view's bounds, so it covers the whole view.
    auto hud = std::make_shared<HUD>(Rect{b.x, b.y, b.width, b.height});
    // Set so the HUD detaches itself once it has hidden.
    hud->removeFromSuperViewOnHide = true;
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::vector<std::shared_ptr<HUD>> HUD::allHUDsForView(const std::shared_ptr<View>& view) {
    std::vector<std::shared_ptr<HUD>> out;
    if (!view) return out;
    // Keeps the subview order, so the last entry is the top-most HUD.
    for (auto& v : view->subviews())
        if (auto h = std::dynamic_pointer_cast<HUD>(v)) out.push_back(h);
    return out;
}

std::shared_ptr<HUD> HUD::HUDForView(const std::shared_ptr<View>& view) {
    auto all = allHUDsForView(view);
    return all.empty() ? nullptr : all.back();
}

bool HUD::hideHUDForView(const std::shared_ptr<View>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    // Forces removal even for a HUD that was not created by showHUDAddedTo.
    hud->removeFromSuperViewOnHide = true;
    hud->hide(animated);
    return true;
}

void HUD::setMode(HUDMode mode) {
    mode_ = mode;
    updateIndicator();
}

void HUD::setLabelText(const std::string& text) {
    labelText_ = text;
    label_->setText(text);
    setNeedsLayout();
}

void HUD::setDetailsLabelText(const std::string& text) {
    detailsText_ = text;
    details_->setText(text);
    setNeedsLayout();
}

void HUD::setProgress(double progress) {
    // For example, 1.5 becomes 1 and -0.2 becomes 0.
    progress_ = std::clamp(progress, 0.0, 1.0);
    bar_->setProgress(progress_);
}

void HUD::setCustomView(std::shared_ptr<View> view) {
    // The old custom view leaves the box only if it is still a child there, and passing the same
    // view again keeps it in place.
    if (custom_ && custom_ != view && custom_->superview() == box_) custom_->removeFromSuperview();
    custom_ = std::move(view);
    updateIndicator();
}

void HUD::setYOffset(double offset) {
    yOffset_ = offset;
    setNeedsLayout();
}

void HUD::setSquare(bool square) {
    square_ = square;
    setNeedsLayout();
}

void HUD::ensureParts() {
    // Returns while the HUD is not owned by a shared_ptr, and on every call after the box has been
    // attached.
    if (weak_from_this().expired() || box_->superview()) return;
    addSubview(box_);
    box_->addSubview(label_);
    box_->addSubview(details_);
    // Now that the box is in the HUD, the current indicator can be added to it.
    updateIndicator();
}

void HUD::updateIndicator() {
    std::shared_ptr<View> want;
    switch (mode_) {
        case HUDMode::Indeterminate: want = activity_; break;
        case HUDMode::DeterminateHorizontalBar: want = bar_; break;
        case HUDMode::CustomView: want = custom_; break;
        // Text mode leaves want null, so only the labels are stacked.
        case HUDMode::Text: break;
    }
    if (indicator_ != want) {
        // On a change, the old indicator leaves the box and the spinner is stopped.
        if (indicator_ && indicator_->superview() == box_) indicator_->removeFromSuperview();
        if (indicator_ == activity_) activity_->stopAnimating();
        indicator_ = want;
    }
    // Adding waits until ensureParts has attached the box; before that, indicator_ is only
    // recorded.
    if (indicator_ && box_->superview() && indicator_->superview() != box_) box_->addSubview(indicator_);
    // The spinner runs only while the HUD is showing; done stops it.
    if (indicator_ == activity_ && showing_) activity_->startAnimating();
    setNeedsLayout();
}

void HUD::layoutSubviews() {
    ensureParts();
    Rect b = bounds();
    // For example, a 320-wide HUD gives text at most 320 - 80 = 240.
    double maxWidth = std::max(0.0, b.width - 4 * kMargin);
    // The colours are reapplied on each layout, so changes to the public colour fields take effect
    // at the next layout.
    box_->setBackgroundColor(boxColor);
    label_->setTextColor(contentColor);
    details_->setTextColor(contentColor);

    struct Item {
        std::shared_ptr<View> view;
        Size size;
    };
    std::vector<Item> items;
    // The indicator is not measured; its current frame size is used.
    if (indicator_) items.push_back({indicator_, indicator_->frame().size()});
    label_->setHidden(labelText_.empty());
    details_->setHidden(detailsText_.empty());
    if (!labelText_.empty()) {
        Size s = label_->sizeThatFits({maxWidth, 0});
        items.push_back({label_, {std::min(s.width, maxWidth), s.height}});
    }
    if (!detailsText_.empty()) {
        Size s = details_->sizeThatFits({maxWidth, 0});
        items.push_back({details_, {std::min(s.width, maxWidth), s.height}});
    }
    double w = 0, h = 0;
    for (auto& i : items) {
        w = std::max(w, i.size.width);
        h += i.size.height;
    }
    if (items.size() > 1) h += kPadding * static_cast<double>(items.size() - 1);
    // Worked example: a 37x37 spinner and a 100x19 label give w = 100 and h = 37 + 19 + 4 = 60, so
    // the box is 140 by 100.
    double bw = std::max(kMinSize, w + 2 * kMargin), bh = std::max(kMinSize, h + 2 * kMargin);
    // In that example a square box would be 140 by 140.
    if (square_) bw = bh = std::max(bw, bh);
    box_->setFrame({b.x + (b.width - bw) / 2, b.y + (b.height - bh) / 2 + yOffset_, bw, bh});
    // The content block is centred vertically; in the square example it starts at y = (140 - 60) /
    // 2 = 40.
    double y = (bh - h) / 2;
    for (auto& i : items) {
        i.view->setFrame({(bw - i.size.width) / 2, y, i.size.width, i.size.height});
        y += i.size.height + kPadding;
    }
}

void HUD::cancelTimers() {
    auto loop = timerLoop_.lock();
    // Timer ids are cancelled only while the loop that scheduled them is still the main loop;
    // otherwise they are just dropped.
    if (loop && loop == RunLoop::mainShared()) {
        if (minShowTimer_) loop->cancel(minShowTimer_);
        if (delayTimer_) loop->cancel(delayTimer_);
    }
    minShowTimer_ = delayTimer_ = 0;
}

void HUD::show(bool animated) {
    cancelTimers();
    // A show during a fade-out outdates that fade's completion, so the completion does not finish
    // the new show.
    ++generation_;
    showing_ = true;
    // Lets done run again for this show.
    finished_ = false;
    showStarted_ = detail::mainLoopNow();
    setHidden(false);
    updateIndicator();
    setNeedsLayout();
    // Lays the HUD out at once so the box has its frame before the fade starts.
    layoutIfNeeded();
    if (animated)
        animate(kFadeDuration, [this] { setAlpha(1); });
    else
        setAlpha(1);
}

void HUD::hide(bool animated) {
    if (!showing_) return;
    cancelTimers();
    // Worked example: with minShowTime 1, a HUD shown at 10.0 and asked to hide at 10.3 schedules
    // a timer for 0.7 s and hides at 11.0.
    if (minShowTime > 0 && showStarted_ >= 0) {
        double elapsed = detail::mainLoopNow() - showStarted_;
        // Without a main run loop, the HUD hides at once.
        if (elapsed < minShowTime && RunLoop::mainShared()) {
            // Not shown long enough yet: hide when it has been.
            std::weak_ptr<View> weak = weak_from_this();
            std::uint64_t gen = generation_;
            timerLoop_ = RunLoop::mainShared();
            minShowTimer_ = RunLoop::main().schedule(minShowTime - elapsed, [weak, gen, animated] {
                auto self = std::static_pointer_cast<HUD>(weak.lock());
                // A show or hide since this timer was scheduled makes it stale.
                if (!self || self->generation_ != gen) return;
                self->minShowTimer_ = 0;
                self->doHide(animated);
            });
            return;
        }
    }
    doHide(animated);
}

void HUD::hide(bool animated, double afterDelay) {
    if (!showing_) return;
    // A non-positive delay, or no main loop, means an immediate hide.
    if (afterDelay <= 0 || !RunLoop::mainShared()) return hide(animated);
    std::weak_ptr<View> weak = weak_from_this();
    std::uint64_t gen = generation_;
    // A newer delayed hide replaces the earlier one; cancelTimers also drops any pending min-show
    // timer.
    if (delayTimer_) cancelTimers();
    timerLoop_ = RunLoop::mainShared();
    delayTimer_ = RunLoop::main().schedule(afterDelay, [weak, gen, animated] {
        auto self = std::static_pointer_cast<HUD>(weak.lock());
        if (!self || self->generation_ != gen) return;
        self->delayTimer_ = 0;
        // Calls hide rather than doHide, so minShowTime still applies after the delay.
        self->hide(animated);
    });
}

void HUD::doHide(bool animated) {
    // Cleared first so that further hide calls return at once.
    showing_ = false;
    std::uint64_t gen = ++generation_;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    animate(
        kFadeDuration, [this] { setAlpha(0); },
        [weak, gen](bool) {
            auto self = std::static_pointer_cast<HUD>(weak.lock());
            // Finishes only if no show or hide has happened since the fade began.
            if (self && self->generation_ == gen) self->done();
        });
}

void HUD::done() {
    // Runs at most once per show; show resets the flag.
    if (finished_) return;
    finished_ = true;
    // Holds a strong reference in case the superview held the last one, so the HUD outlives
    // removeFromSuperview until its completion has run.
    auto keep = weak_from_this().lock();
    activity_->stopAnimating();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (completion) {
        // Runs a copy, so the completion may reassign or clear the completion field while it runs.
        auto c = completion;
        c();
    }
}

}  // namespace platform::ui
