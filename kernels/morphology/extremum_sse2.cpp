/*
 * Builds the SSE2 tables of expand and inpand kernels, for 8-bit and 16-bit samples.
 */
#include "kernels/morphology/extremum_rows.h"

namespace om::kernels::sse2 {

constinit const ExtremumImplementation extremum = extremumEntries<Narrow, Expand8, Inpand8>();
constinit const ExtremumImplementation extremum16 = extremumEntries<Narrow, Expand16, Inpand16>();

} // namespace om::kernels::sse2
