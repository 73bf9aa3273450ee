#pragma once
// The full-screen photo browser: a controller that pages through the photos
// of a data source, one photo a screen, with a bar on top (a close button on
// the left, the caller's buttons on the right, "i / n" as title) and the
// photo's caption at the bottom. A tap on a photo hides or shows the bar and
// the caption. While a photo has no image yet the browser shows the photo's
// placeholder image, or a spinner without one; updatePhoto shows it once it
// has arrived, photoLoadingFailed a failure mark in place of the spinner.
//
// Geometry (W x H the browser's view): the pages side by side in a paging
// scroll view as large as the view, page i at x = i * W; the photo fitted
// into its page (aspect fit); the bar (0, s, W, 44) with s the status bar's
// height when it shows; the caption labels stacked from the bottom, kCaption
// Margin from the edges, over a dark band.
//
// The browser tells its delegate when the user has paged to another photo
// (not about the photo it opens on) and when it has been dismissed.

#include "platform/media/image.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// A text with the font and colour it is drawn in.
struct StyledText {
    std::string text;
    Font font;
    Color color = Color::white();
};

// What the browser asks of one photo. Everything may be absent.
class PhotoBrowserPhoto {
public:
    virtual ~PhotoBrowserPhoto() = default;
    virtual std::shared_ptr<Image> image() const = 0;
    // Encoded image bytes, decoded when there is no image (animated images).
    virtual std::shared_ptr<const std::vector<std::uint8_t>> imageData() const { return nullptr; }
    // Shown while there is no image; absent: the browser's spinner.
    virtual std::shared_ptr<Image> placeholderImage() const { return nullptr; }
    // The caption's three lines, top to bottom.
    virtual std::optional<StyledText> captionTitle() const { return std::nullopt; }
    virtual std::optional<StyledText> captionSummary() const { return std::nullopt; }
    virtual std::optional<StyledText> captionCredit() const { return std::nullopt; }
};

using PhotoPtr = std::shared_ptr<PhotoBrowserPhoto>;

class PhotoBrowserDataSource {
public:
    virtual ~PhotoBrowserDataSource() = default;
    virtual std::size_t numberOfPhotos() const = 0;
    // Absent when the photo is not in the source.
    virtual std::optional<std::size_t> indexOfPhoto(const PhotoPtr& photo) const = 0;
    // Null outside the source.
    virtual PhotoPtr photoAtIndex(std::size_t index) const = 0;
};

// The data source over a fixed list of photos.
class PhotoBrowserArrayDataSource : public PhotoBrowserDataSource {
public:
    explicit PhotoBrowserArrayDataSource(std::vector<PhotoPtr> photos) : photos_(std::move(photos)) {}
    std::size_t numberOfPhotos() const override { return photos_.size(); }
    std::optional<std::size_t> indexOfPhoto(const PhotoPtr& photo) const override;
    PhotoPtr photoAtIndex(std::size_t index) const override;
    const std::vector<PhotoPtr>& photos() const { return photos_; }

private:
    std::vector<PhotoPtr> photos_;
};

class PhotoBrowser;

class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    // The user has paged to another photo (it is now on screen).
    virtual void photoBrowserDidNavigateToPhoto(PhotoBrowser& browser, const PhotoPtr& photo, std::size_t index) {}
    // The browser is gone from the screen.
    virtual void photoBrowserDidDismiss(PhotoBrowser& browser) {}
};

class PhotoBrowser : public ViewController {
public:
    static constexpr double kCaptionMargin = 16;
    static constexpr double kCaptionSpacing = 4;
    static constexpr double kCloseButtonFontSize = 20;
    static constexpr double kFailureMarkSide = 64;

    // Opens on `initialPhoto` when the source holds it, else on the first.
    PhotoBrowser(std::shared_ptr<PhotoBrowserDataSource> dataSource, PhotoPtr initialPhoto,
                 std::weak_ptr<PhotoBrowserDelegate> delegate);
    ~PhotoBrowser() override;

    const std::shared_ptr<PhotoBrowserDataSource>& dataSource() const { return dataSource_; }
    std::weak_ptr<PhotoBrowserDelegate> delegate;

    // The buttons at the right of the bar (first one outermost).
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);

    std::size_t currentIndex() const { return current_; }
    PhotoPtr currentlyDisplayedPhoto() const;
    // Pages to the photo (no delegate report: the caller moved it).
    void displayPhoto(const PhotoPtr& photo, bool animated);
    // Asks the photo again for its image and caption; photos that are not
    // in the source are ignored.
    void updatePhoto(const PhotoPtr& photo);
    // The photo's image could not be had: its page stops the spinner and
    // shows the failure mark (kFailureMarkSide square, centred) until the
    // photo is updated. A placeholder of the photo's own stays as it is.
    void photoLoadingFailed(const PhotoPtr& photo);

    // Closes the browser, as its close button does.
    void close(bool animated = true);
    // Escape closes it too.
    bool ownsKeyboard() const override { return true; }
    void keyPressed(Key key) override;

    // ---- what is on screen (the renderer draws it; tests read it) ----
    bool overlayHidden() const { return overlayHidden_; }
    void setOverlayHidden(bool hidden);
    std::shared_ptr<NavigationBar> bar() const { return bar_; }
    std::shared_ptr<ScrollView> pagingView() const { return paging_; }
    // The image view and spinner of a page (null outside the source).
    std::shared_ptr<ImageView> imageViewAt(std::size_t index) const;
    std::shared_ptr<ActivityIndicator> spinnerAt(std::size_t index) const;
    std::shared_ptr<ImageView> failureMarkAt(std::size_t index) const;
    // The caption lines of the current photo, top to bottom.
    std::vector<std::shared_ptr<Label>> captionLabels() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return overlayHidden_; }
    int preferredStatusBarStyle() const override { return 1; }
    // Lays the pages, bar and caption out for the view's size.
    void layoutBrowser();

private:
    struct Page {
        std::shared_ptr<View> container;
        std::shared_ptr<ImageView> imageView;
        std::shared_ptr<ActivityIndicator> spinner;
        std::shared_ptr<ImageView> failureMark;
    };
    void buildPages();
    void fillPage(std::size_t index);
    void updateOverlay();
    void pageSettled();
    void scrollToCurrent(bool animated);

    std::shared_ptr<PhotoBrowserDataSource> dataSource_;
    std::vector<Page> pages_;
    std::size_t current_ = 0;
    bool overlayHidden_ = false;
    bool dismissReported_ = false;
    std::vector<std::shared_ptr<BarButtonItem>> right_;
    std::shared_ptr<NavigationItem> item_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<ScrollView> paging_;
    std::shared_ptr<View> captionBand_;
    std::vector<std::shared_ptr<Label>> captionLabels_;
};

}  // namespace platform::ui
