# The two sweeps take most of the folder's time (under the sanitizers, minutes).
set(shards "sweep=EdgeSweep.*" "convolution=ConvolutionKernels.*")
