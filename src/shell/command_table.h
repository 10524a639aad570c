// SPDX-License-Identifier: GPL-2.0-or-later
// The command words and their handlers, compared in this order.
#pragma once

#include <span>
#include <string_view>

namespace vorn {

struct Vorn;

using CommandHandler = void (*)(Vorn&);

struct Command {
  std::string_view word;
  CommandHandler handler;  // nullptr: a word whose handler does not exist yet does nothing
};

std::span<const Command> CommandTable();

}  // namespace vorn
