#pragma once
// The image share: copies a text to the pasteboard, downloads a list of
// images one after another (at most kMaxImages, each scaled down to fit
// kLimitSize pixels) and offers them on the system activity sheet, with the
// activity types that the configuration's `b23` excludes.

#include "platform/ui/activity_view.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQShareImages {
public:
    static constexpr std::size_t kMaxImages = 10;
    static constexpr platform::ui::Size kLimitSize{800, 2400};
    // The "copy" note stays this long.
    static constexpr double kCopyHudShowTime = 2.5;
    // The centre of the "copy" note lies this far below the view's top edge.
    static constexpr double kCopyHudTopDistance = 60;

    // A non-empty text goes to the pasteboard (with a note on the view);
    // the http(s) URLs are downloaded in order with a progress bar on the
    // view; the images go to the activity sheet, presented from `inVC`
    // (null: the root navigation controller). Without any image: the toast
    // "No item to share".
    static void share(const std::vector<std::string>& urls, const std::optional<std::string>& text,
                      const std::shared_ptr<platform::ui::View>& view,
                      const std::shared_ptr<platform::ui::ViewController>& inVC);

    // The activity types a `b23` value excludes: bit i, for i from 0 to 13,
    // excludes the i-th type of the table in the source.
    static std::vector<platform::ui::ActivityType> excludedTypes(std::int32_t b23);
};
