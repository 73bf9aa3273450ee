#pragma once
// A button: image and title per state (normal, highlighted, selected,
// disabled), laid out image left of title, centred; an action on a tap
// that ends inside it.

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

enum class ControlState { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Button : public Control {
public:
    Button();
    explicit Button(const Rect& frame);
    std::string kind() const override { return "Button"; }

    // ---- per-state content; a state without its own uses Normal's ----
    void setTitle(const std::string& title, ControlState state = ControlState::Normal);
    void setTitleColor(Color color, ControlState state = ControlState::Normal);
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::optional<std::string> titleForState(ControlState state) const;
    std::optional<Color> titleColorForState(ControlState state) const;
    std::shared_ptr<Image> imageForState(ControlState state) const;
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

    ControlState state() const;
    std::string currentTitle() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    // The views that show the current image and title (laid out by
    // layoutSubviews; subclasses may move them after calling it).
    std::shared_ptr<ImageView> imageView() const { return imageView_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    EdgeInsets contentEdgeInsets;

    // ---- action ----
    using Action = std::function<void(Button&)>;
    // Runs on every tap (a touch that ends inside); replaces the former one.
    void setAction(Action action) { action_ = std::move(action); }
    // Adds one more (all run, in order).
    void addAction(Action action);
    // Runs the actions as a tap would (also from the accessibility layer).
    void sendActions();

    void layoutSubviews() override;
    Size sizeThatFits(Size fits) const override;

protected:
    void touchUpInside() override;
    void stateChanged() override;

private:
    void refresh();
    template <class T>
    static const T* lookup(const std::map<int, T>& m, ControlState state);

    std::map<int, std::string> titles_;
    std::map<int, Color> titleColors_;
    std::map<int, std::shared_ptr<Image>> images_;
    std::map<int, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<Action> actions_;
    Action action_;
};

}  // namespace platform::ui
