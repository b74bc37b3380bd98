#pragma once
// The program's own page commands: buddy_drag, buddy_hitbox, buddy_show and open_main. Each
// answers null; argument errors are the bridge's.

#include <functional>
#include <memory>

#include "app/command.h"
#include "desktop/hitbox.h"
#include "platform/platform.h"

namespace zunri::desktop {

// The handler registered with the application. `hitbox` is the shared list that
// buddy_hitbox replaces. `show_main` brings the main window forward (default:
// show_main_window).
app::CommandHandler make_command_handler(std::shared_ptr<Hitbox> hitbox,
                                         std::function<void(platform::Platform&)> show_main = nullptr);

}  // namespace zunri::desktop
