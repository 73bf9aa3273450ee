/*
 * Builds the splash that covers the key window while the configuration loads. init lays out a
 * full-screen launch image, a turning indicator and a hidden top image, show adds the splash to
 * the key window, and perform picks a countdown delay and a gateway image from the model.
 * showTopImage fades that image in with a DrawCircleProgressButton; the ring finishing, or a tap
 * on it, calls hide. hide may first put up a VQGuideView, a paged row of images ending in a
 * pulsing start button, when the guide's version differs from the one kept in user defaults.
 */
#include "ui/vq_splash_view.h"

#include "config/net.h"
#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/text.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device.h"
#include "platform/ui/window.h"
#include "ui/ui_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;

namespace {

using platform::nonEmpty;

// "{375, 667}" as the platform writes a size, with a decimal point in any
// locale; absent when unreadable. What follows the height is not looked at.
std::optional<platform::ui::Size> sizeFromString(const std::string& text) {
    // Trace for "{375, 667}": mark takes '{', number reads 375, mark takes ',', then number reads
    // the height from what remains.
    std::string_view rest = text;
    auto mark = [&rest](char c) {
        // find_first_not_of gives npos when only white space is left, and min clamps it to the
        // size so remove_prefix stays in range.
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t\r\n\f\v")));
        if (rest.empty() || rest.front() != c) return false;
        rest.remove_prefix(1);
        return true;
    };
    auto number = [&rest](double& value) {
        std::size_t used = 0;
        value = platform::readDecimal(rest, &used);
        rest.remove_prefix(used);
        // Nothing read (used 0) fails the parse instead of taking the 0 that was written.
        return used > 0;
    };
    double w = 0, h = 0;
    if (!mark('{') || !number(w) || !mark(',') || !number(h)) return std::nullopt;
    return platform::ui::Size{w, h};
}

}  // namespace

// ------------------------------------------------------------ DrawCircleProgressButton

DrawCircleProgressButton::DrawCircleProgressButton(const Rect& frame) : Button(frame) {}

// Owned by a shared_ptr from the start, which progressLayer needs for shared_from_this.
std::shared_ptr<DrawCircleProgressButton> DrawCircleProgressButton::initWithFrame(const Rect& frame) {
    auto button = std::make_shared<DrawCircleProgressButton>(frame);
    button->setBackgroundColor(std::nullopt);
    // Below the title, which the button adds as soon as it has one.
    button->insertSubview(button->trackLayer(), 0);
    return button;
}

// The defaults apply only while a colour is unset, so passing nullopt to a setter brings the
// default back.
Color DrawCircleProgressButton::trackColor() const { return trackColor_.value_or(Color::rgba(1, 0, 0)); }
Color DrawCircleProgressButton::progressColor() const { return progressColor_.value_or(Color::gray(0.5)); }
Color DrawCircleProgressButton::fillColor() const { return fillColor_.value_or(Color::black(0.3)); }

// Built once from the frame at the first call, so a later frame change leaves the ring as it was
// until setBezierPath(nullopt) clears it. The angles run from the top (-pi/2) a full turn
// clockwise; a 36-wide button gets radius 18 centred at (18, 18).
const platform::ui::ArcPath& DrawCircleProgressButton::bezierPath() {
    if (!bezierPath_) {
        Rect f = frame();
        platform::ui::ArcPath path;
        path.center = {f.width / 2, f.height / 2};
        path.radius = static_cast<float>(f.width / 2);
        path.startAngle = -std::numbers::pi / 2;
        path.endAngle = 3 * std::numbers::pi / 2;
        path.clockwise = true;
        bezierPath_ = path;
    }
    return *bezierPath_;
}

// Colours and line width are read only when the layer is made. initWithFrame makes it at once, so
// colours set afterwards do not reach the track; the width still comes out 2, since an unset width
// defaults to 2.
std::shared_ptr<platform::ui::ShapeView> DrawCircleProgressButton::trackLayer() {
    if (!trackLayer_) {
        auto layer = std::make_shared<platform::ui::ShapeView>(bounds());
        layer->setUserInteractionEnabled(false);
        layer->setFillColor(fillColor());
        layer->setLineWidth(lineWidth());
        layer->setStrokeColor(trackColor());
        layer->setStrokeStart(0);
        layer->setStrokeEnd(1);
        layer->setArc(bezierPath());
        trackLayer_ = layer;
    }
    return trackLayer_;
}

// The animation's duration is copied from animationDuration_ here, when the layer is first made.
std::shared_ptr<platform::ui::ShapeView> DrawCircleProgressButton::progressLayer() {
    if (!progressLayer_) {
        auto layer = std::make_shared<platform::ui::ShapeView>(bounds());
        layer->setUserInteractionEnabled(false);
        layer->setFillColor(std::nullopt);
        layer->setLineWidth(lineWidth());
        layer->setLineCap(platform::ui::LineCap::Round);
        layer->setStrokeColor(progressColor());
        layer->setStrokeStart(0);
        auto animation = std::make_shared<platform::ui::LayerAnimation>();
        animation->keyPath = "strokeEnd";
        animation->fromValue = 0;
        animation->toValue = 1;
        animation->duration = animationDuration_;
        animation->removedOnCompletion = true;
        // Weak, so the callback held by the layer's animation does not keep the button that owns
        // the layer alive.
        std::weak_ptr<DrawCircleProgressButton> weak =
            std::static_pointer_cast<DrawCircleProgressButton>(shared_from_this());
        animation->onStop = [weak](bool finished) {
            if (auto self = weak.lock()) self->animationDidStop(finished);
        };
        layer->addAnimation("strokeEndAnimation", animation);
        layer->setArc(bezierPath());
        progressLayer_ = layer;
    }
    return progressLayer_;
}

// The duration must be stored before progressLayer makes the layer, which reads it. A second call
// reuses the existing layer, so only the callback changes, not the duration.
void DrawCircleProgressButton::startAnimationDuration(double duration, std::function<void()> block) {
    myBlock_ = std::move(block);
    animationDuration_ = duration;
    addSubview(progressLayer());
}

void DrawCircleProgressButton::animationDidStop(bool finished) {
    if (finished && myBlock_) {
        // A copy keeps the callable alive while it runs, even if it replaces myBlock_ or drops the
        // button.
        auto block = myBlock_;
        block();
    }
}

// ------------------------------------------------------------ VQGuideView

std::shared_ptr<VQGuideView> VQGuideView::init() {
    // The layout is built after make_shared because buildLayout uses shared_from_this, which needs
    // an owning shared_ptr.
    auto guide = std::make_shared<VQGuideView>();
    guide->buildLayout();
    return guide;
}

void VQGuideView::buildLayout() {
    // The layout: a full-size paging scroller and a page control near the bottom.
    setBackgroundColor(Color::white());
    // Sized again in layoutSubviews once the guide has a frame.
    scroller_ = std::make_shared<platform::ui::ScrollView>(bounds());
    scroller_->pagingEnabled = true;
    scroller_->bounces = false;
    scroller_->showsHorizontalScrollIndicator = false;
    scroller_->showsVerticalScrollIndicator = false;
    std::weak_ptr<VQGuideView> weak = std::static_pointer_cast<VQGuideView>(shared_from_this());
    // Weak, so the scroller's callback does not keep its own superview alive.
    scroller_->onEndDecelerating = [weak](platform::ui::ScrollView& scrollView) {
        if (auto self = weak.lock()) self->scrollViewDidEndDecelerating(scrollView);
    };
    addSubview(scroller_);
    pager_ = std::make_shared<platform::ui::PageControl>();
    // The dots only follow scrolling; tapping them changes nothing.
    pager_->setUserInteractionEnabled(false);
    pager_->pageIndicatorTintColor = Color::gray(0.75);
    pager_->currentPageIndicatorTintColor = Color::rgba(0.12, 0.44, 0.85);
    addSubview(pager_);
    setNeedsLayout();
}

void VQGuideView::layoutSubviews() {
    Rect b{0, 0, frame().width, frame().height};
    if (scroller_) scroller_->setFrame(b);
    // Pinned 24 above the bottom edge: on a 667-high guide its top sits at 667 - kHeight - 24.
    if (pager_)
        pager_->setFrame(
            {0, b.height - platform::ui::PageControl::kHeight - 24, b.width, platform::ui::PageControl::kHeight});
}

std::shared_ptr<VQGuideView> VQGuideView::show(const std::shared_ptr<VQGuideModel>& guide) {
    auto view = init();
    if (auto window = platform::ui::Window::keyWindow()) {
        // Frame and layout are settled before perform, which sizes every page from frame().
        view->setFrame(window->bounds());
        view->layoutIfNeeded();
        window->addSubview(view);
    }
    // Filled even without a key window, in which case the view keeps its default frame.
    view->perform(guide);
    return view;
}

void VQGuideView::perform(const std::shared_ptr<VQGuideModel>& guide) {
    // Gives the reference something to bind to when the model or its image list is absent; the
    // guide then has no pages.
    static const std::vector<std::string> none;
    const auto& imgs = guide && guide->imgs ? *guide->imgs : none;
    pager_->setNumberOfPages(static_cast<int>(imgs.size()));
    Rect f = frame();
    double x = f.x;
    // Pages sit side by side, each the guide's size. With 3 images and width 375 (x starting at
    // 0), they land at 0, 375 and 750, and x ends at 1125.
    for (const auto& url : imgs) {
        auto page = std::make_shared<platform::ui::ImageView>(Rect{x, f.y, f.width, f.height});
        page->setUserInteractionEnabled(false);
        scroller_->addSubview(page);
        page->setImageURL(url);
        x += f.width;
    }

    // Lands on the last page: with x 1125 the button is at 1061, that is 20 in from the page's
    // right edge, and 20 up from the bottom, being 44 square inside a 64 inset.
    start_ = std::make_shared<platform::ui::ImageView>(
        Rect{x - kStartInset, f.height - kStartInset, kStartSize, kStartSize});
    start_->setImage(VQSplashView::imageNamed("start"));
    start_->setUserInteractionEnabled(true);
    platform::ui::Shadow shadow;
    shadow.color = Color::white();
    shadow.offset = {0, 0};
    shadow.opacity = 1.0;
    shadow.radius = 8;
    start_->setShadow(shadow);
    scroller_->addSubview(start_);
    std::weak_ptr<VQGuideView> weak = std::static_pointer_cast<VQGuideView>(shared_from_this());
    start_->addGestureRecognizer(
        std::make_shared<platform::ui::TapGestureRecognizer>([weak](platform::ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->handleTap();
        }));
    start_->addAnimation("start", alphaLight(kPulseSeconds));

    // The content width is the x reached after the last page, so paging stops at the last image.
    scroller_->setContentSize({x, f.height});
    pager_->setCurrentPage(0);
}

std::shared_ptr<platform::ui::LayerAnimation> VQGuideView::alphaLight(float seconds) {
    // Fades from 1.0 to 0.3 over the given seconds; autoreverses brings it back up, so one cycle
    // lasts twice that.
    auto animation = platform::ui::LayerAnimation::opacity(1.0, 0.3, seconds);
    animation->autoreverses = true;
    // For ever: the platform takes the largest finite count as endless; an
    // endless count also keeps the run loop from arming a timer that far out.
    animation->repeatCount = std::numeric_limits<double>::infinity();
    // Kept attached after finishing; willMoveToSuperview takes it off when the guide leaves.
    animation->removedOnCompletion = false;
    return animation;
}

void VQGuideView::scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) {
    double width = scrollView.frame().width;
    // A zero width would divide by zero.
    if (width <= 0) return;
    // For example, offset 750 with width 375 gives page 2; trunc keeps a partly scrolled page on
    // the lower index.
    pager_->setCurrentPage(static_cast<int>(std::trunc(scrollView.contentOffset().x / width)));
}

void VQGuideView::handleTap() { hide(true); }

void VQGuideView::hide(bool animated) {
    if (!animated) {
        removeFromSuperview();
        return;
    }
    auto self = std::static_pointer_cast<VQGuideView>(shared_from_this());
    // Both blocks hold the guide strongly, so it lives until the fade ends and removes it.
    platform::ui::animate(
        kFadeOut, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

void VQGuideView::willMoveToSuperview(platform::ui::View* newSuperview) {
    // A null new superview means removal, which is when the endless pulse is stopped.
    if (!newSuperview && start_) start_->removeAllAnimations();
}

// ------------------------------------------------------------ VQSplashView

std::int32_t VQSplashView::screenTypeForHeight(double height) {
    // Lowest bound reached wins, e.g. a height of 700 gives 47; anything under 568 falls to 35.
    if (height >= 736) return 55;
    if (height >= 667) return 47;
    if (height >= 568) return 40;
    return 35;
}

std::shared_ptr<platform::Image> VQSplashView::imageNamed(const std::string& name) {
    // An empty name gives null without asking the platform.
    if (name.empty()) return nullptr;
    return platform::Image::named(name);
}

std::optional<std::string> VQSplashView::launchImageName() {
    double w = platform::Device::screenWidth(), h = platform::Device::screenHeight();
    // Width and height are ordered so that a landscape screen of 667 by 375 still matches the
    // {375, 667} entry.
    platform::ui::Size portrait{std::min(w, h), std::max(w, h)};
    auto list = platform::Bundle::main().objectForInfoDictionaryKey("UILaunchImages");
    if (!list || !list->is_array()) return std::nullopt;
    // Entries that are not objects, or have no readable size, are skipped; the first size match
    // ends the search.
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto sizeText = platform::jsonString(entry, "UILaunchImageSize");
        if (!sizeText) continue;
        auto size = sizeFromString(*sizeText);
        // If the matching entry has no name string, the result is absent even when a later entry
        // would match.
        if (size && *size == portrait) return platform::jsonString(entry, "UILaunchImageName");
    }
    return std::nullopt;
}

std::shared_ptr<VQSplashView> VQSplashView::init() {
    auto splash = std::make_shared<VQSplashView>();
    splash->buildLayout();
    if (auto name = launchImageName())
        if (auto image = imageNamed(*name)) splash->bg_->setImage(image);
    splash->top_ = std::make_shared<platform::ui::ImageView>();
    splash->top_->setUserInteractionEnabled(false);
    // Starts invisible and above the background and indicator; showTopImage fades it in.
    splash->top_->setAlpha(0);
    splash->addSubview(splash->top_);
    // Once stopped in perform, showTopImage or hide, the indicator hides itself.
    splash->indicator_->hidesWhenStopped = true;
    splash->indicator_->startAnimating();
    return splash;
}

void VQSplashView::buildLayout() {
    // The layout: a full-size background image, a large white indicator in
    // the lower middle, and a tap on the whole splash.
    Rect screen{0, 0, platform::Device::screenWidth(), platform::Device::screenHeight()};
    // Screen-sized for now; show resizes it to the key window's bounds.
    setFrame(screen);
    setBackgroundColor(Color::white());
    bg_ = std::make_shared<platform::ui::ImageView>(screen);
    bg_->setUserInteractionEnabled(false);
    bg_->setContentMode(platform::ui::ContentMode::ScaleAspectFill);
    bg_->setClipsToBounds(true);
    addSubview(bg_);
    indicator_ = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::Gray);
    addSubview(indicator_);
    std::weak_ptr<VQSplashView> weak = std::static_pointer_cast<VQSplashView>(shared_from_this());
    // On the whole splash; handleTap ignores it while there is no tap URL.
    addGestureRecognizer(
        std::make_shared<platform::ui::TapGestureRecognizer>([weak](platform::ui::GestureRecognizer& sender) {
            if (auto self = weak.lock()) self->handleTap(sender);
        }));
    setNeedsLayout();
}

void VQSplashView::layoutSubviews() {
    Rect b{0, 0, frame().width, frame().height};
    bg_->setFrame(b);
    auto size = indicator_->sizeThatFits({});
    // Centred across, with its middle at 78% of the height: a 20-high indicator on a 667-high
    // splash gets y 520.26 - 10 = 510.26.
    indicator_->setFrame({(b.width - size.width) / 2, b.height * 0.78 - size.height / 2, size.width, size.height});
}

std::shared_ptr<VQSplashView> VQSplashView::show() {
    auto splash = init();
    if (auto window = platform::ui::Window::keyWindow()) {
        splash->setFrame(window->bounds());
        window->addSubview(splash);
        window->bringSubviewToFront(splash);
    }
    return splash;
}

void VQSplashView::perform(const std::shared_ptr<VQModel>& model) {
    // No model: 3 seconds; otherwise the splash's own delay, or the model's sd when it has no
    // splash.
    if (!model)
        tickDelay_ = kDefaultTickDelay;
    else
        tickDelay_ = model->splash ? model->splash->delay : model->sd;

    // The basic build and non-phone devices get no gateway image, only the countdown over the
    // launch image.
    if (VQConfig::is_basic() || !platform::Device::isPhone()) {
        indicator_->stopAnimating();
        // A delay under one second skips the countdown and removes the splash at once, after the
        // guide check.
        if (tickDelay_ < 1) {
            hide(true, true);
            return;
        }
        auto button = createTickProg(static_cast<float>(tickDelay_));
        button->setAlpha(0);
        // buildLayout left bg_ with interaction off; it is turned on here so the button added into
        // it can take taps.
        bg_->setUserInteractionEnabled(true);
        bg_->addSubview(button);
        platform::ui::animate(kFadeIn, [button] { button->setAlpha(1); });
        return;
    }

    std::shared_ptr<VQSplashModel> splash = model ? model->splash : nullptr;
    // Only this path sets a tap URL, so in the basic build a tap on the splash does nothing.
    tapUrl_ = splash ? splash->url : std::nullopt;

    double height = frame().height, width = frame().width;
    screenType_ = screenTypeForHeight(height);
    std::optional<std::string> imageUrl;
    if (splash) {
        switch (screenType_) {
            case 55: imageUrl = splash->img_ios55; break;
            case 47: imageUrl = splash->img_ios47; break;
            case 40: imageUrl = splash->img_ios40; break;
            default: imageUrl = splash->img_ios35; break;
        }
        // An absent or empty image for the screen class falls back to the splash's generic img.
        if (!nonEmpty(imageUrl)) imageUrl = splash->img;
    }

    // Leaves kBottomRatio of the width free at the bottom: width 375 leaves about 76.4, so a
    // 667-high splash gets a top image about 590.6 high.
    top_->setFrame({frame().x, frame().y, width, height - kBottomRatio * width});

    if (!nonEmpty(imageUrl)) {
        // No URL: showTopImage falls back to the package image of the screen class.
        showTopImage(nullptr);
        return;
    }
    std::weak_ptr<VQSplashView> weak = std::static_pointer_cast<VQSplashView>(shared_from_this());
    // Weak, so a slow download does not keep a splash that has already been removed.
    top_->setImageURL(*imageUrl, nullptr, [weak](std::shared_ptr<platform::Image> image, const std::string&) {
        if (auto self = weak.lock()) self->showTopImage(image);
    });
}

void VQSplashView::showTopImage(std::shared_ptr<platform::Image> image) {
    // The same under-one-second rule as in perform, checked here for the phone path.
    if (tickDelay_ < 1) {
        hide(true, true);
        return;
    }
    indicator_->stopAnimating();
    // For example, screen class 47 looks up the package image "47".
    if (!image) image = imageNamed(std::to_string(screenType_));
    top_->setImage(image);
    top_->setAlpha(0);
    auto button = createTickProg(static_cast<float>(tickDelay_));
    // Turned on so the countdown button inside top_ can take taps.
    top_->setUserInteractionEnabled(true);
    top_->addSubview(button);
    auto top = top_;
    platform::ui::animate(kFadeIn, [top] { top->setAlpha(1); });
}

std::shared_ptr<DrawCircleProgressButton> VQSplashView::createTickProg(float seconds) {
    double width = platform::Device::screenWidth();
    // 36 square, 10 from the right edge and 30 from the top: a 375-wide screen puts it at x 329.
    auto button = DrawCircleProgressButton::initWithFrame({width - 46, 30, 36, 36});
    button->setLineWidth(2);
    button->setTitle(platform::Bundle::main().localizedString("skip"));
    button->setTitleColor(Color::white());
    button->titleLabel()->setFont(platform::ui::Font::system(14));
    button->setTag(kTickTag);
    button->setUserInteractionEnabled(true);
    std::weak_ptr<VQSplashView> weak = std::static_pointer_cast<VQSplashView>(shared_from_this());
    // A tap on the button and the ring completing both end the splash the same way.
    button->setAction([weak](platform::ui::Button&) {
        if (auto self = weak.lock()) self->handleSkipTap();
    });
    button->startAnimationDuration(seconds, [weak] {
        if (auto self = weak.lock()) self->handleSkipTap();
    });
    return button;
}

void VQSplashView::handleSkipTap() { hide(true, true); }

void VQSplashView::handleTap(platform::ui::GestureRecognizer&) {
    // Without a URL the splash stays and the countdown keeps running.
    if (!nonEmpty(tapUrl_)) return;
    UiHelper::startUrl(*tapUrl_, std::nullopt);
    // Removed at once, without the fade and without the guide check.
    hide(false, false);
}

void VQSplashView::hide(bool animated, bool checkGuide) {
    indicator_->stopAnimating();
    if (checkGuide) {
        auto model = Net::getVQ();
        auto guide = model ? model->guide : nullptr;
        // Only a guide with at least one image counts.
        if (guide && guide->imgs && !guide->imgs->empty()) {
            auto& defaults = platform::UserDefaults::standard();
            auto shown = static_cast<std::int32_t>(defaults.integer(kGuideVersionKey));
            // The version is stored right after showing, so each guide version is shown once,
            // until verCode changes.
            if (shown != guide->verCode) {
                VQGuideView::show(guide);
                defaults.set(kGuideVersionKey, guide->verCode);
            }
        }
    }
    if (!animated) {
        removeFromSuperview();
        return;
    }
    // Held by both blocks until the fade ends and the splash leaves its superview.
    auto self = shared_from_this();
    platform::ui::animate(
        kFadeOut, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}
