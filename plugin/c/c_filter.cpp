#include "plugin/c/c_filter.h"

#include <new>

namespace om::cbinding {

int OMC_CC answerCacheHints(OmCFilterInfo*, int cachehints, int)
{
    // Other requests are not ours to answer; 0 is the host's "no preference".
    return cachehints == OMC_CACHE_GET_MTMODE ? threadingMode : 0;
}

std::string describe(std::exception_ptr e, const char* functionName)
{
    const std::string name = functionName;
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return name + ": out of memory";
    } catch (const std::exception& x) {
        return name + ": " + x.what();
    } catch (...) {
        return name + ": an unexpected failure";
    }
}

} // namespace om::cbinding
