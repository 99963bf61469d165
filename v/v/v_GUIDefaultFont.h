#pragma once

namespace v {

// The toolkit's process-wide default font id and size, read by the constructors of text views.
struct DefaultFont {
    static int id;
    static int size;
};

} // namespace v
