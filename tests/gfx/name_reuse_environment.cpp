// Linked into the present tests' second run: Mesa hands out the lowest free
// GL name again as soon as one is deleted, as other drivers do by default,
// so that a stale belief about what is bound shows at once. Read when the
// driver's screen is made, before any test opens a context.
#include <cstdlib>

namespace {
const bool kNameReuse = [] {
    setenv("force_gl_names_reuse", "true", 1);
    return true;
}();
} // namespace
