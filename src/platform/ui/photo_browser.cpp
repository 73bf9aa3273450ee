/*
 * Keeps one page per photo in a horizontal paging scroll view and a single current_ index that the
 * rest of the code reads. Photos reach their pages through fillPage, and the current photo reaches
 * the title and caption labels through updateOverlay, which then asks for a layout so that
 * layoutBrowser can place the labels it just made. Scrolling reports back through pageSettled, the
 * only code that moves current_ after a user gesture and the only one that tells the delegate
 * about it. The public methods that touch views do nothing to them until loadView has run.
 * displayPhoto and setRightBarButtonItems store their value so that loadView picks it up.
 */
#include "platform/ui/photo_browser.h"

#include "platform/device/device.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The browser's own view: lays the browser out whenever its size changes
// (the interface turned, the window resized).
class PhotoBrowserView : public View {
public:
    // Holds its controller only weakly, so the view does not keep the browser alive.
    PhotoBrowserView(const Rect& frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {}
    std::string kind() const override { return "PhotoBrowserView"; }
    void layoutSubviews() override {
        // The cast assumes the owner is a PhotoBrowser. Apart from loadView, this is the only
        // caller of layoutBrowser.
        if (auto c = std::static_pointer_cast<PhotoBrowser>(owner_.lock())) c->layoutBrowser();
    }

private:
    std::weak_ptr<ViewController> owner_;
};

// Shown in place of a photo whose image could not be had: a grey frame
// broken by a diagonal, 64 points square at the device's scale.
std::shared_ptr<Image> failureImage() {
    // Built once on first use, so the device scale is read only then. The scale is rounded and
    // kept at 1 or more: at scale 2 the bitmap is 128 pixels square with a 6-pixel stroke, yet
    // still 64 points.
    static const std::shared_ptr<Image> image = [] {
        const double scale = std::max(1.0, std::round(Device::current().scale));
        const int side = static_cast<int>(PhotoBrowser::kFailureMarkSide * scale);
        const int stroke = static_cast<int>(3 * scale);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // A pixel is grey when it lies in the border band, which is one stroke wide.
                const bool edge = x < stroke || y < stroke || x >= side - stroke || y >= side - stroke;
                // The diagonal runs from the top-right pixel (y 0, x side-1) to the bottom-left
                // one (y side-1, x 0). A pixel belongs to it when its horizontal distance from
                // that line is under the stroke width.
                const bool diagonal = std::abs(x - (side - 1 - y)) < stroke;
                // Every other pixel keeps the zero fill, which is fully transparent.
                if (!edge && !diagonal) continue;
                // Each pixel takes four bytes in RGBA order, and each row holds side pixels.
                std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * side + x) * 4;
                p[0] = p[1] = p[2] = 190;
                p[3] = 255;
            }
        return std::make_shared<Image>(side, side, std::move(rgba), scale);
    }();
    return image;
}

}  // namespace

std::optional<std::size_t> PhotoBrowserArrayDataSource::indexOfPhoto(const PhotoPtr& photo) const {
    if (!photo) return std::nullopt;
    // Compares pointers, not photo contents, so only the same shared object is found. If one
    // pointer is listed twice, its first index is returned.
    auto it = std::find(photos_.begin(), photos_.end(), photo);
    if (it == photos_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - photos_.begin());
}

PhotoPtr PhotoBrowserArrayDataSource::photoAtIndex(std::size_t index) const {
    // An out-of-range index gives null, which fillPage and currentlyDisplayedPhoto pass on as "no
    // photo".
    return index < photos_.size() ? photos_[index] : nullptr;
}

PhotoBrowser::PhotoBrowser(std::shared_ptr<PhotoBrowserDataSource> dataSource, PhotoPtr initialPhoto,
                           std::weak_ptr<PhotoBrowserDelegate> delegate)
    : delegate(std::move(delegate)), dataSource_(std::move(dataSource)) {
    modalPresentationStyle = ModalPresentationStyle::FullScreen;
    // If the photo is null or not in the source, current_ keeps its default 0.
    if (dataSource_ && initialPhoto)
        if (auto index = dataSource_->indexOfPhoto(initialPhoto)) current_ = *index;
}

PhotoBrowser::~PhotoBrowser() = default;

void PhotoBrowser::loadView() {
    // The root is screen-sized and refers back to the controller only weakly, so that reference
    // forms no ownership cycle.
    auto root =
        std::make_shared<PhotoBrowserView>(Rect{0, 0, Device::screenWidth(), Device::screenHeight()}, weak_from_this());
    root->setBackgroundColor(Color::black());
    setView(root);

    paging_ = std::make_shared<ScrollView>(root->bounds());
    paging_->pagingEnabled = true;
    paging_->showsHorizontalScrollIndicator = false;
    paging_->showsVerticalScrollIndicator = false;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // One handler serves every way a scroll can come to rest. It captures the controller weakly,
    // so the scroll view's callbacks do not keep the controller alive.
    auto settled = [weak](ScrollView&) {
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock())) self->pageSettled();
    };
    paging_->onEndDecelerating = settled;
    paging_->onEndScrollingAnimation = settled;
    // A drag released without momentum gets no deceleration, so no onEndDecelerating follows and
    // the page must be judged here instead.
    paging_->onEndDragging = [settled](ScrollView& sv, bool willDecelerate) {
        if (!willDecelerate) settled(sv);
    };
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock()))
            self->setOverlayHidden(!self->overlayHidden_);
    });
    paging_->addGestureRecognizer(tap);
    root->addSubview(paging_);

    captionBand_ = std::make_shared<View>();
    captionBand_->setBackgroundColor(Color::black(0.5));
    // The band takes no touches itself.
    captionBand_->setUserInteractionEnabled(false);
    root->addSubview(captionBand_);

    bar_ = std::make_shared<NavigationBar>();
    bar_->setBarStyle(1);
    bar_->setTintColor(Color::white());
    item_ = std::make_shared<NavigationItem>();
    auto closeItem = BarButtonItem::withTitle("\u2715", BarButtonStyle::Plain, [weak](BarButtonItem&) {
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock())) self->close(true);
    });
    closeItem->tintColor = Color::white();
    item_->setLeftBarButtonItem(closeItem);
    // right_ may have been set before the view loaded, so it is handed over here.
    item_->setRightBarButtonItems(right_);
    bar_->setItems(item_, nullptr);
    root->addSubview(bar_);

    // The order matters: pages need paging_, layout needs the bar and the band, and updateOverlay
    // creates the labels that a later layout places.
    buildPages();
    layoutBrowser();
    updateOverlay();
}

void PhotoBrowser::buildPages() {
    // Rebuilds from scratch: the old containers leave the paging view before the new ones, one per
    // photo, are added.
    for (auto& page : pages_) page.container->removeFromSuperview();
    pages_.clear();
    std::size_t n = dataSource_ ? dataSource_->numberOfPhotos() : 0;
    for (std::size_t i = 0; i < n; ++i) {
        Page page;
        page.container = std::make_shared<View>();
        page.imageView = std::make_shared<ImageView>();
        page.imageView->setContentMode(ContentMode::ScaleAspectFit);
        page.spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
        // Each page gets its own view of the one shared failure bitmap.
        page.failureMark = std::make_shared<ImageView>(failureImage());
        page.failureMark->setHidden(true);
        page.container->addSubview(page.imageView);
        page.container->addSubview(page.spinner);
        page.container->addSubview(page.failureMark);
        paging_->addSubview(page.container);
        pages_.push_back(page);
        fillPage(i);
    }
    // A current index past the end falls back to the first page. With no photos it becomes 0.
    if (current_ >= n) current_ = 0;
}

void PhotoBrowser::fillPage(std::size_t index) {
    // Also guards against an index that the source knows but for which no page was built.
    if (index >= pages_.size()) return;
    Page& page = pages_[index];
    // Filling a page again clears any earlier failure mark.
    page.failureMark->setHidden(true);
    auto photo = dataSource_->photoAtIndex(index);
    std::shared_ptr<Image> image = photo ? photo->image() : nullptr;
    // Encoded data is decoded only when the photo gives no image. A failed decode leaves image
    // null and falls through to the placeholder branch.
    if (!image && photo)
        if (auto data = photo->imageData()) image = Image::decode(*data);
    if (!image && photo) {
        auto placeholder = photo->placeholderImage();
        page.imageView->setImage(placeholder);
        // The spinner runs only while the page has neither an image nor a placeholder.
        if (placeholder)
            page.spinner->stopAnimating();
        else
            page.spinner->startAnimating();
        return;
    }
    // Reached with an image, or with no photo at all; in the second case the page is emptied and
    // the spinner stopped.
    page.imageView->setImage(image);
    page.spinner->stopAnimating();
}

void PhotoBrowser::layoutBrowser() {
    if (!isViewLoaded()) return;
    auto root = view();
    Rect b = root->bounds();
    double w = b.width, h = b.height;

    paging_->setFrame({0, 0, w, h});
    // The content is exactly one view width per page, so page i starts at x = i * w. Three pages
    // on a 390-wide view make content 1170 wide.
    paging_->setContentSize({w * static_cast<double>(pages_.size()), h});
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        auto& page = pages_[i];
        page.container->setFrame({w * static_cast<double>(i), 0, w, h});
        page.imageView->setFrame({0, 0, w, h});
        Size s = page.spinner->sizeThatFits({});
        page.spinner->setFrame({(w - s.width) / 2, (h - s.height) / 2, s.width, s.height});
        page.failureMark->setFrame(
            {(w - kFailureMarkSide) / 2, (h - kFailureMarkSide) / 2, kFailureMarkSide, kFailureMarkSide});
    }
    // After a resize the old offset no longer falls on a page boundary. This moves, without
    // animation, to current_ times the new width: page 2 at width 844 is offset 1688.
    scrollToCurrent(false);

    double top = root->safeAreaInsets().top;
    bar_->setFrame({0, top, w, NavigationBar::kHeight});

    // The caption, bottom up inside its band.
    double textWidth = std::max(0.0, w - 2 * kCaptionMargin);
    // y adds up the top margin plus each label's height and spacing. For labels 20 and 40 high, y
    // = 16 + 24 + 44 = 84, and the band becomes 84 - 4 + 16 = 96: both margins, both heights and
    // one spacing.
    double y = kCaptionMargin;
    std::vector<Size> sizes;
    for (auto& label : captionLabels_) {
        sizes.push_back(label->sizeThatFits({textWidth, 0}));
        y += sizes.back().height + kCaptionSpacing;
    }
    // Without labels the band collapses to zero height at the bottom edge.
    double bandHeight = captionLabels_.empty() ? 0 : y - kCaptionSpacing + kCaptionMargin;
    captionBand_->setFrame({0, h - bandHeight, w, bandHeight});
    // The labels then go top to bottom inside the band, reusing the heights measured above.
    double ly = kCaptionMargin;
    for (std::size_t i = 0; i < captionLabels_.size(); ++i) {
        captionLabels_[i]->setFrame({kCaptionMargin, ly, textWidth, sizes[i].height});
        ly += sizes[i].height + kCaptionSpacing;
    }
}

void PhotoBrowser::scrollToCurrent(bool animated) {
    // The target uses the current frame width, so it must run after the paging view's frame is
    // set.
    double w = paging_->frame().width;
    Point target{w * static_cast<double>(current_), 0};
    // Skipping an equal offset avoids a needless scroll and the end callbacks it would fire.
    if (paging_->contentOffset() != target) paging_->setContentOffset(target, animated);
}

void PhotoBrowser::updateOverlay() {
    if (!isViewLoaded()) return;
    std::size_t n = pages_.size();
    // For example, the third of five photos shows "3 / 5". A single photo or none gives an empty
    // title.
    item_->setTitle(n > 1 ? std::to_string(current_ + 1) + " / " + std::to_string(n) : std::string());

    // Labels are rebuilt on every call, so a caption that changed after updatePhoto shows up.
    for (auto& label : captionLabels_) label->removeFromSuperview();
    captionLabels_.clear();
    if (auto photo = currentlyDisplayedPhoto()) {
        for (const auto& line : {photo->captionTitle(), photo->captionSummary(), photo->captionCredit()}) {
            // Missing lines and lines with empty text get no label, so the band may hold fewer
            // than three.
            if (!line || line->text.empty()) continue;
            auto label = std::make_shared<Label>();
            label->setText(line->text);
            label->setFont(line->font);
            label->setTextColor(line->color);
            label->setNumberOfLines(0);
            captionBand_->addSubview(label);
            captionLabels_.push_back(label);
        }
    }
    bar_->setHidden(overlayHidden_);
    captionBand_->setHidden(overlayHidden_ || captionLabels_.empty());
    // The new labels have no frames yet; they get them in the next layout pass.
    view()->setNeedsLayout();
}

void PhotoBrowser::setOverlayHidden(bool hidden) {
    if (hidden == overlayHidden_) return;
    overlayHidden_ = hidden;
    updateOverlay();
    // prefersStatusBarHidden follows overlayHidden_, so the status bar must re-read it after each
    // change.
    setNeedsStatusBarAppearanceUpdate();
}

void PhotoBrowser::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    right_ = std::move(items);
    // Before loadView, item_ is null and the list waits in right_.
    if (item_) item_->setRightBarButtonItems(right_);
}

PhotoPtr PhotoBrowser::currentlyDisplayedPhoto() const {
    return dataSource_ ? dataSource_->photoAtIndex(current_) : nullptr;
}

void PhotoBrowser::displayPhoto(const PhotoPtr& photo, bool animated) {
    if (!dataSource_) return;
    auto index = dataSource_->indexOfPhoto(photo);
    if (!index) return;
    // Set first, so that the settled scroll finds nothing new to report.
    current_ = *index;
    // Before the view loads, only the index is kept; loadView's layout later scrolls there without
    // animation.
    if (!isViewLoaded()) return;
    updateOverlay();
    // The overlay updates first, so the title is already right while the scroll animates.
    scrollToCurrent(animated);
}

void PhotoBrowser::updatePhoto(const PhotoPtr& photo) {
    if (!dataSource_ || !isViewLoaded()) return;
    auto index = dataSource_->indexOfPhoto(photo);
    if (!index) return;
    // fillPage also hides any failure mark set earlier.
    fillPage(*index);
    // Only the current photo's caption is on screen, so other pages need no overlay update.
    if (*index == current_) updateOverlay();
}

void PhotoBrowser::photoLoadingFailed(const PhotoPtr& photo) {
    if (!dataSource_ || !isViewLoaded()) return;
    auto index = dataSource_->indexOfPhoto(photo);
    if (!index || *index >= pages_.size()) return;
    Page& page = pages_[*index];
    // A placeholder of the photo's own stays; only the spinner gives way.
    if (page.imageView->image()) return;
    page.spinner->stopAnimating();
    // The mark stays until fillPage runs for this page again.
    page.failureMark->setHidden(false);
}

void PhotoBrowser::pageSettled() {
    double w = paging_->frame().width;
    // There is nothing to judge before the first layout gives the view a width, or when there are
    // no pages.
    if (w <= 0 || pages_.empty()) return;
    // Rounds to the nearest page: offset 790 at width 390 gives 2.03, so page 2. The clamp turns a
    // rubber-banded offset past either end into a real page.
    double page = std::round(paging_->contentOffset().x / w);
    auto index = static_cast<std::size_t>(std::clamp(page, 0.0, static_cast<double>(pages_.size() - 1)));
    // Scrolls started by displayPhoto or by layout end here with current_ already set, so they
    // report nothing.
    if (index == current_) return;
    current_ = index;
    updateOverlay();
    // The strong reference keeps the browser alive while the delegate runs, even if the delegate
    // drops its own reference to it.
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->photoBrowserDidNavigateToPhoto(*this, currentlyDisplayedPhoto(), current_);
}

std::shared_ptr<ImageView> PhotoBrowser::imageViewAt(std::size_t index) const {
    return index < pages_.size() ? pages_[index].imageView : nullptr;
}

std::shared_ptr<ActivityIndicator> PhotoBrowser::spinnerAt(std::size_t index) const {
    return index < pages_.size() ? pages_[index].spinner : nullptr;
}

std::shared_ptr<ImageView> PhotoBrowser::failureMarkAt(std::size_t index) const {
    return index < pages_.size() ? pages_[index].failureMark : nullptr;
}

std::vector<std::shared_ptr<Label>> PhotoBrowser::captionLabels() const { return captionLabels_; }

void PhotoBrowser::close(bool animated) {
    // Without a presenter there is nothing to dismiss, and the call does nothing.
    if (presentingViewController()) dismissViewController(animated);
}

void PhotoBrowser::keyPressed(Key key) {
    if (key == Key::Escape) close(true);
}

void PhotoBrowser::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A browser shown again may report its dismissal again.
    dismissReported_ = false;
    updateOverlay();
}

void PhotoBrowser::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Gone for good only when nobody presents it any more (a screen
    // presented over it also makes it disappear).
    if (presentingViewController() || dismissReported_) return;
    // The flag is set before the delegate runs, so a second disappearance without a new appearance
    // reports nothing.
    dismissReported_ = true;
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->photoBrowserDidDismiss(*this);
}

}  // namespace platform::ui
