# The 16-bit kernels of every family.
target_link_libraries(test_kernels16 PRIVATE om_filters_pointwise om_filters_morphology om_filters_lut om_filters_edge
                                             om_filters_temporal)
set(shards "morphology=Kernels16.Morphology" "edge=Kernels16.EdgeOperators" "motion=Kernels16.Motion"
           "convolution=Kernels16.Convolution"
           "convolution-rows=Kernels16.ConvolutionRows*")
