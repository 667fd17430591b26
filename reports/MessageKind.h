#pragma once

namespace sondrix {

// A message box as both programs describe it; the window draws it, the terminal prints its text.
enum class TMessageKind { Warning, Error, Information, Confirmation };
enum class TMessageButtons { Ok, YesNo };
enum class TMessageAnswer { Ok, Yes, No };

}  // namespace sondrix
