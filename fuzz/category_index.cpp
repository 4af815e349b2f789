// The index of the bank's categories from any bytes. An index is read or refused, never half
// read: what is read names each category once, with a count of 1 to 65,536 and printable texts
// within their sizes, and writing it again gives the very bytes read, so no two texts read the
// same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "questions/category_index.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<BankCategory> categories = {{"before", 1, "Before", "Left from an earlier read"}};
    std::string whyNot;
    if (!ParseCategoryIndex(bytes, categories, whyNot)) {
        Check(!whyNot.empty(), "a refused index says why");
        Check(whyNot.find('\n') == std::string::npos, "the reason is one line");
        return 0;
    }
    std::set<std::string> names;
    for (const BankCategory& category : categories) {
        Check(IsCategoryName(category.Name), "every name is a category name");
        Check(names.insert(category.Name).second, "no name comes twice");
        Check(category.Questions >= 1 && category.Questions <= MaxCategoryQuestions,
              "every count is 1 to 65,536");
        Check(CategoryTextFault(category.Title, CategoryTitleCapacity).empty(),
              "every category is printable and fits");
        Check(CategoryTextFault(category.Description, CategoryDescriptionCapacity).empty(),
              "every description is printable and fits");
    }
    Check(CategoryIndexText(categories) == bytes, "the index written again is the bytes read");
    return 0;
}
