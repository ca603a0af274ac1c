/* C-interface layout probe over the plugin's own declaration (host/c_interface.h). */
#include "host/c_interface.h"

#define P_VALUE OmCValue
#define P_VIDEO_INFO OmCVideoInfo
#define P_FILTER_INFO OmCFilterInfo
#define P_PLANE_Y OMC_PLANE_Y
#define P_PLANE_U OMC_PLANE_U
#define P_PLANE_V OMC_PLANE_V
#define P_GET_MTMODE OMC_CACHE_GET_MTMODE
#define P_MT_NICE OMC_MT_NICE_FILTER
#define P_MT_MULTI OMC_MT_MULTI_INSTANCE
#define P_MT_SERIALIZED OMC_MT_SERIALIZED
#include "c_probe.inc"
