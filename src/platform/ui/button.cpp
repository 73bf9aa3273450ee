/*
 * Stores title, title colour, image and background image per state in maps keyed by the
 * ControlState value, and resolves the current one from the enabled, highlighted and selected
 * flags, with Normal as fallback. Every setter and every Control state change runs refresh, which
 * copies the current image and title into the child image view and label and asks for layout. Taps
 * arrive through touchUpInside and run sendActions.
 */
#include "platform/ui/button.h"

#include <algorithm>

namespace platform::ui {

Button::Button() : Button(Rect{}) {}

Button::Button(const Rect& frame) : Control(frame) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setUserInteractionEnabled(false);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setUserInteractionEnabled(false);
    // Label defaults: centred, 15-point system font, and white text until some state gets a title
    // colour.
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setFont(Font::system(15));
    titleLabel_->setTextColor(Color::white());
}

// Exact state first, then Normal, else null. With only a Normal title "OK", Highlighted finds no
// key 1, then finds key 0 and answers "OK".
template <class T>
const T* Button::lookup(const std::map<int, T>& m, ControlState state) {
    auto it = m.find(static_cast<int>(state));
    if (it != m.end()) return &it->second;
    it = m.find(static_cast<int>(ControlState::Normal));
    return it != m.end() ? &it->second : nullptr;
}

void Button::setTitle(const std::string& title, ControlState state) {
    titles_[static_cast<int>(state)] = title;
    refresh();
}

void Button::setTitleColor(Color color, ControlState state) {
    titleColors_[static_cast<int>(state)] = color;
    refresh();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    images_[static_cast<int>(state)] = std::move(image);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    backgrounds_[static_cast<int>(state)] = std::move(image);
    refresh();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    if (auto t = lookup(titles_, state)) return *t;
    return std::nullopt;
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
    if (auto c = lookup(titleColors_, state)) return *c;
    return std::nullopt;
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
    auto i = lookup(images_, state);
    return i ? *i : nullptr;
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
    auto i = lookup(backgrounds_, state);
    return i ? *i : nullptr;
}

// Only one state wins: disabled over highlighted over selected, so a selected button under a
// finger shows its Highlighted content.
ControlState Button::state() const {
    if (!isEnabled()) return ControlState::Disabled;
    if (isHighlighted()) return ControlState::Highlighted;
    if (isSelected()) return ControlState::Selected;
    return ControlState::Normal;
}

std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }
std::shared_ptr<Image> Button::currentImage() const { return imageForState(state()); }
std::shared_ptr<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

void Button::addAction(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void Button::sendActions() {
    auto self = weak_from_this().lock();  // an action may remove the button
    // A copy, so actions that add actions do not disturb the loop, while the locked self holds the
    // button as they run. The action from setAction runs first.
    auto list = actions_;
    if (action_) list.insert(list.begin(), action_);
    for (auto& a : list) a(*this);
}

void Button::touchUpInside() { sendActions(); }

void Button::stateChanged() { refresh(); }

void Button::refresh() {
    // The parts join the button once it is shared (subviews need an owner).
    if (!weak_from_this().expired()) {
        if (!imageView_->superview()) addSubview(imageView_);
        if (!titleLabel_->superview()) addSubview(titleLabel_);
    }
    imageView_->setImage(currentImage());
    titleLabel_->setText(currentTitle());
    // With no colour for the state nor for Normal, the label keeps its last colour.
    if (auto c = titleColorForState(state())) titleLabel_->setTextColor(*c);
    setNeedsLayout();
}

// The size asked for is ignored. Example: a 20x20 image and a 60x18 title with no insets give
// 80x20.
Size Button::sizeThatFits(Size) const {
    Size img = currentImage() ? Size{currentImage()->width(), currentImage()->height()} : Size{};
    Size txt = Label::measure(currentTitle(), titleLabel_->font(), 0);
    return {img.width + txt.width + contentEdgeInsets.left + contentEdgeInsets.right,
            std::max(img.height, txt.height) + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

void Button::layoutSubviews() {
    if (!weak_from_this().expired() && !imageView_->superview()) refresh();
    // Image left of the title, the pair centred in the content area.
    Rect content = bounds().inset(contentEdgeInsets);
    // These make the content origin relative to the bounds origin: content.x ends as
    // contentEdgeInsets.left.
    content.x -= bounds().x;
    content.y -= bounds().y;
    Size img = currentImage() ? Size{currentImage()->width(), currentImage()->height()} : Size{};
    Size txt = Label::measure(currentTitle(), titleLabel_->font(), 0);
    // The title is clipped to the width the image leaves: content 100 wide, image 30 and title 90
    // give a title of 70, a total of 100, and x at content.x.
    txt.width = std::min(txt.width, std::max(0.0, content.width - img.width));
    double total = img.width + txt.width;
    double x = content.x + (content.width - total) / 2;
    imageView_->setFrame({x, content.y + (content.height - img.height) / 2, img.width, img.height});
    titleLabel_->setFrame({x + img.width, content.y + (content.height - txt.height) / 2, txt.width, txt.height});
}

}  // namespace platform::ui
