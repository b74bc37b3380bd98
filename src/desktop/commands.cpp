#include "desktop/commands.h"

#include "app/command_args.h"
#include "desktop/buddy_window.h"
#include "desktop/input_region.h"
#include "desktop/rect_decoding.h"
#include "desktop/show_main_window.h"

namespace zunri::desktop {
namespace {

using nlohmann::json;

// The JSON pointer of the rectangle list in a call's body; a repeated key below it is named
// relative to the list ("/0/x").
constexpr std::string_view kRectsPointer = "/rects";

app::CommandResult buddy_drag(const app::CommandContext& context) {
  if (context.window_label.empty()) return fail("the calling web view does not belong to a window");
  if (context.window_label == kBuddyLabel) {
    // A move loop started after the button went up would leave the window stuck to the
    // pointer under some window managers: start it only while the button is still down.
    auto down = context.platform.primary_button_down();
    if (down && *down) (void)context.platform.start_dragging(kBuddyLabel);
  }
  return json(nullptr);
}

app::CommandResult buddy_hitbox(const app::CommandContext& context, Hitbox& hitbox,
                                const app::InvokeBody& body) {
  constexpr std::string_view name = "buddy_hitbox";
  auto value = app::argument(body, name, "rects");
  if (!value) return fail(value.error());
  std::vector<std::string> repeated;
  for (const auto& pointer : body.repeated_keys) {
    if (pointer.starts_with(kRectsPointer) && pointer.substr(kRectsPointer.size()).starts_with('/'))
      repeated.push_back(pointer.substr(kRectsPointer.size()));
  }
  auto rects = decode_rects(**value, repeated);
  if (!rects) return fail(app::invalid_args(name, "rects", rects.error()));
  hitbox.replace(std::move(*rects));
  refresh_buddy_input_region(context.platform, hitbox);
  return json(nullptr);
}

app::CommandResult buddy_show(const app::CommandContext& context, const Hitbox& hitbox,
                              const app::InvokeBody& body) {
  auto visible = app::bool_argument(body, "buddy_show", "visible");
  if (!visible) return fail(visible.error());
  if (context.platform.has_window(kBuddyLabel)) {
    (void)(*visible ? context.platform.show(kBuddyLabel) : context.platform.hide(kBuddyLabel));
    // The scale may have changed while the window was hidden.
    if (*visible) refresh_buddy_input_region(context.platform, hitbox);
  }
  return json(nullptr);
}

}  // namespace

app::CommandHandler make_command_handler(std::shared_ptr<Hitbox> hitbox,
                                         std::function<void(platform::Platform&)> show_main) {
  if (!show_main) show_main = show_main_window;
  return [hitbox = std::move(hitbox), show_main = std::move(show_main)](
             std::string_view name, const app::CommandContext& context,
             const app::InvokeBody& body) -> std::optional<app::CommandResult> {
    if (name == "buddy_drag") return buddy_drag(context);
    if (name == "buddy_hitbox") return buddy_hitbox(context, *hitbox, body);
    if (name == "buddy_show") return buddy_show(context, *hitbox, body);
    if (name == "open_main") {
      show_main(context.platform);
      return json(nullptr);
    }
    return std::nullopt;
  };
}

}  // namespace zunri::desktop
