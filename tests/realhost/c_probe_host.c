/* C-interface layout probe over the host's installed header. */
#include <avisynth_c.h>

/* These P_ names match those in c_probe_ours.c one for one and must come before c_probe.inc, which
   both probes include after their own mapping. */
#define P_VALUE AVS_Value
#define P_VIDEO_INFO AVS_VideoInfo
#define P_FILTER_INFO AVS_FilterInfo
#define P_PLANE_Y AVS_PLANAR_Y
#define P_PLANE_U AVS_PLANAR_U
#define P_PLANE_V AVS_PLANAR_V
#define P_GET_MTMODE AVS_CACHE_GET_MTMODE
#define P_MT_NICE AVS_MT_NICE_FILTER
#define P_MT_MULTI AVS_MT_MULTI_INSTANCE
#define P_MT_SERIALIZED AVS_MT_SERIALIZED
#include "c_probe.inc"
