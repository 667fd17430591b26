#pragma once

namespace sondrix {

// A message box as both programs describe it; the window draws it, the terminal prints its text.
enum class TMessageKind { Warning, Error, Information, Confirmation };
// OkOpen: the box after a conversion, which also offers to open the target's folder or the target.
enum class TMessageButtons { Ok, YesNo, OkOpen };
enum class TMessageAnswer { Ok, Yes, No, OpenFolder, OpenTarget };

}  // namespace sondrix
