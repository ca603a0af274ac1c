#!/usr/bin/env bash
# Renders the pictures of docs/gallery.md: every filter on two photographs
# (docs/images/sources, see SOURCES.md there) and on the built-in TestPattern, each
# panel captioned. Usage: tools/gallery.sh [out-folder] (default docs/images).
# With OMBREL_BUILD set, the ombrel in that build folder is used as it is; otherwise
# build/release is built first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs/images}
if [ -n "${OMBREL_BUILD:-}" ]; then
  build=$OMBREL_BUILD
else
  tools/install-deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release --target ombrel om_ombrel
  build=build/release
fi
ombrel=$(cd "$build" && pwd)/ombrel
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The photographs as single-frame clips, at 360x240 and, for grids of four across,
# at 240x160.
for photo in chelsea coffee; do
  ffmpeg -loglevel error -i "$root/docs/images/sources/$photo.jpg" -pix_fmt yuv420p -f yuv4mpegpipe "$photo.y4m"
  ffmpeg -loglevel error -i "$root/docs/images/sources/$photo.jpg" -vf scale=240:160 -pix_fmt yuv420p \
    -f yuv4mpegpipe "$photo-small.y4m"
done
# The cat scaled up four times, where an edge spreads over several samples as in
# camera footage, whole and a 360x240 part of it at one sample per pixel.
ffmpeg -loglevel error -i "$root/docs/images/sources/chelsea.jpg" -vf scale=1440:960:flags=lanczos -pix_fmt yuv420p \
  -f yuv4mpegpipe soft.y4m
ffmpeg -loglevel error -i soft.y4m -vf crop=360:240:560:300 -f yuv4mpegpipe soft-part.y4m
# A 16-frame clip that pans across the cat and cuts to the coffee cup at frame 8.
pan="crop=300:200:'2*n':'20+n',scale=240:160,trim=end_frame=8,setpts=N/25/TB,setsar=1"
cut="crop=300:200:'50-2*n':20,scale=240:160,trim=end_frame=8,setpts=N/25/TB,setsar=1"
ffmpeg -loglevel error -loop 1 -i "$root/docs/images/sources/chelsea.jpg" -loop 1 -i "$root/docs/images/sources/coffee.jpg" \
  -filter_complex "[0]$pan[a];[1]$cut[b];[a][b]concat=n=2:v=1" -r 25 -pix_fmt yuv420p -f yuv4mpegpipe pan.y4m
# The cat at 16 bits in 4:4:4, every plane at full size (ffmpeg writes 16-bit
# YUV4MPEG2 only when told that it is not an official colour space).
ffmpeg -loglevel error -i "$root/docs/images/sources/chelsea.jpg" -pix_fmt yuv444p16le -strict -1 -f yuv4mpegpipe chelsea-444p16.y4m
# Merge weights: 0 on the left to 255 on the right, in every plane.
ffmpeg -loglevel error -f lavfi \
  -i "nullsrc=s=240x160:d=0.04,format=yuv420p,geq=lum='X*255/(W-1)':cb='X*255/(W-1)':cr='X*255/(W-1)'" \
  -frames:v 1 -pix_fmt yuv420p -f yuv4mpegpipe gradient.y4m

# Runs ombrel with the filters' diagnostics kept out of sight unless it fails.
run() {
  if ! "$ombrel" "$@" 2>ombrel.log; then
    cat ombrel.log >&2
    exit 1
  fi
}

# picture NAME [FRAME [PLANE]]: the script on standard input, rendered to NAME.png.
# With PLANE (Y) the picture is that plane in grey, a third of the size in the
# repository, for pictures whose filters only look at luma.
picture() {
  cat >"$1.om"
  run render "$1.om" -o "$out/$1.png" --frame "${2:-0}" ${3:+--plane "$3"}
  echo "$out/$1.png"
}

# The shares of non-zero and of full (255) samples of the script on standard input,
# from ombrel stats, as a caption.
coverage() {
  cat >coverage.om
  run stats coverage.om --csv - | awk -F, 'NR == 2 { printf "%.1f%% >0, %.1f%% =255", 100 - $2, $4 }'
}

picture hero <<'EOF'
cat = Y4MSource("chelsea.y4m")
edges = cat.om_edge("sobel", thY1=6, thY2=12)
strong = cat.om_edge("sobel", thY1=20, thY2=20)
grown = om_hysteresis(strong, cat.om_edge("sobel", thY1=4, thY2=4))
white = BlankClip(360, 240, length=1, y=235)
# U=-128 and V=-128: grey chroma, so the photograph shows in grey under white edges.
shown = om_merge(white, cat, grown, U=-128, V=-128)
StackHorizontal(cat.Caption("photograph"), edges.Caption("om_edge sobel 6/12"), shown.Caption("hysteresis 20 in 4"))
EOF

picture testpattern <<'EOF'
src = TestPattern(320, 240)
StackHorizontal(src.Trim(0, -1).Caption("TestPattern frame 0"), src.Trim(49, 49).Caption("frame 49"), src.Trim(50, 50).Caption("frame 50: new scene"))
EOF

picture edge-modes <<'EOF'
cat = Y4MSource("chelsea-small.y4m")
# Thresholds 0 and 255 give the magnitude itself; x 4 * makes it visible.
m1 = cat.om_edge("sobel", 0, 255).om_lut(expr="x 4 *").Caption("sobel, magnitude x4")
m2 = cat.om_edge("roberts", 0, 255).om_lut(expr="x 4 *").Caption("roberts, x4")
m3 = cat.om_edge("laplace", 0, 255).om_lut(expr="x 4 *").Caption("laplace, x4")
m4 = cat.om_edge("1 2 1 0 0 0 -1 -2 -1", 0, 255).om_lut(expr="x 4 *").Caption("1 2 1 0 0 0 -1 -2 -1, x4")
t1 = cat.om_edge("sobel", 8, 8).Caption("sobel 8/8")
t2 = cat.om_edge("roberts", 8, 8).Caption("roberts 8/8")
t3 = cat.om_edge("laplace", 8, 8).Caption("laplace 8/8")
t4 = cat.om_edge("1 2 1 0 0 0 -1 -2 -1", 8, 8).Caption("horizontal edges 8/8")
StackVertical(StackHorizontal(m1, m2, m3, m4), StackHorizontal(t1, t2, t3, t4))
EOF

# threshold_panels MEASURED SHOWN PAIR...: for each pair of thresholds a sobel panel
# of the clip SHOWN, captioned with the coverage that ombrel stats measures on the
# clip MEASURED; into the array panels.
threshold_panels() {
  local measured=$1 shown=$2 pair share
  shift 2
  panels=()
  for pair in "$@"; do
    set -- $pair
    share=$(coverage <<EOF
Y4MSource("$measured").om_edge("sobel", thY1=$1, thY2=$2)
EOF
)
    panels+=("Y4MSource(\"$shown\").om_edge(\"sobel\", thY1=$1, thY2=$2).Caption(\"$1/$2: $share\")")
  done
}

# The same frame with four pairs of thresholds, each captioned with its coverage.
threshold_panels chelsea.y4m chelsea.y4m "3 6" "6 12" "12 24" "20 40"
picture thresholds <<EOF
StackVertical(StackHorizontal(${panels[0]}, ${panels[1]}), StackHorizontal(${panels[2]}, ${panels[3]}))
EOF

# Thresholds that suit a small sharp picture leave soft footage almost empty.
threshold_panels soft.y4m soft-part.y4m "20 40" "3 6" "3 3"
picture soft-edges <<EOF
StackHorizontal(Y4MSource("soft-part.y4m").Caption("scaled up 4x, a part"), ${panels[0]}, ${panels[1]}, ${panels[2]})
EOF

picture morphology <<'EOF'
cat = Y4MSource("chelsea-small.y4m")
edges = cat.om_edge("sobel", 24, 24)
bright = cat.om_binarize(threshold=110, U=-128, V=-128)
# On a mask of 0 and 255 alone, inflate and deflate equal expand and inpand (every
# brighter neighbour is 255): they get masks with grey levels.
soft = cat.om_edge("sobel", 0, 255).om_lut(expr="x 6 *")
blurred = bright.om_convolution(horizontal="1 2 1", vertical="1 2 1")
e1 = edges.om_expand()
e2 = e1.om_expand()
e3 = e2.om_expand()
i1 = bright.om_inpand()
i2 = i1.om_inpand()
i3 = i2.om_inpand()
f1 = soft.om_inflate()
f2 = f1.om_inflate()
f3 = f2.om_inflate()
d1 = blurred.om_deflate()
d2 = d1.om_deflate()
d3 = d2.om_deflate()
row1 = StackHorizontal(edges.Caption("edges 24/24"), e1.Caption("om_expand x1"), e2.Caption("x2"), e3.Caption("x3"))
row2 = StackHorizontal(soft.Caption("sobel magnitude x6"), f1.Caption("om_inflate x1"), f2.Caption("x2"), f3.Caption("x3"))
row3 = StackHorizontal(bright.Caption("binarize 110"), i1.Caption("om_inpand x1"), i2.Caption("x2"), i3.Caption("x3"))
row4 = StackHorizontal(blurred.Caption("binarize 110, blurred"), d1.Caption("om_deflate x1"), d2.Caption("x2"), d3.Caption("x3"))
StackVertical(row1, row2, row3, row4)
EOF

picture hysteresis <<'EOF'
cat = Y4MSource("chelsea.y4m")
seeds = cat.om_edge("sobel", 30, 30)
permissive = cat.om_edge("sobel", 5, 5)
grown = om_hysteresis(seeds, permissive)
# grown lies inside permissive, so their exclusive or is what did not grow.
lost = om_logic(permissive, grown, mode="xor")
top = StackHorizontal(seeds.Caption("seeds: sobel 30/30"), permissive.Caption("permissive: sobel 5/5"))
bottom = StackHorizontal(grown.Caption("om_hysteresis: grown"), lost.Caption("permissive, not grown"))
StackVertical(top, bottom)
EOF

picture motion 7 Y <<'EOF'
pan = Y4MSource("pan.y4m")
moving = pan.om_motion(thY1=6, thY2=18, thT=20, sc_value=128)
top = StackHorizontal(pan.Caption("frame 7: panning"), pan.Trim(1, 15).Caption("8: cut"), pan.Trim(2, 15).Caption("9"))
bottom = StackHorizontal(moving.Caption("om_motion 6/18 thT=20"), moving.Trim(1, 15).Caption("scene change: sc_value"), moving.Trim(2, 15).Caption("om_motion 6/18"))
StackVertical(top, bottom)
EOF
cat >motion-mask.om <<'EOF'
Y4MSource("pan.y4m").om_motion(thY1=6, thY2=18, thT=20, sc_value=128)
EOF
run stats motion-mask.om --plot "$out/motion-stats.png" --plot-size 800x400 --plot-frame 9 >/dev/null
echo "$out/motion-stats.png"

picture merge <<'EOF'
cat = Y4MSource("chelsea-small.y4m")
cup = Y4MSource("coffee-small.y4m")
weights = Y4MSource("gradient.y4m")
top = StackHorizontal(cat.Caption("a"), cup.Caption("b"))
bottom = StackHorizontal(weights.om_lut(expr="x", U=-128, V=-128).Caption("mask: 0 (b) to 255 (a)"), om_merge(cat, cup, weights, U=3, V=3).Caption("om_merge(a, b, mask)"))
StackVertical(top, bottom)
EOF

picture pointwise <<'EOF'
cup = Y4MSource("coffee-small.y4m")
b1 = cup.om_binarize(threshold=64, U=-128, V=-128).Caption("binarize 64")
b2 = cup.om_binarize(threshold=128, U=-128, V=-128).Caption("binarize 128")
b3 = cup.om_binarize(threshold=128, upper=true, U=-128, V=-128).Caption("128, upper=true")
inv = cup.om_invert(U=3, V=3).Caption("om_invert Y, U, V")
StackVertical(StackHorizontal(cup.Caption("photograph"), b1), StackHorizontal(b2, b3), StackHorizontal(inv, cup.om_invert().Caption("om_invert Y only")))
EOF

picture logic 0 Y <<'EOF'
cup = Y4MSource("coffee-small.y4m")
a = cup.om_binarize(threshold=150, U=-128, V=-128)
b = cup.om_edge("sobel", 10, 10).om_expand().om_expand()
r1 = StackHorizontal(a.Caption("a: binarize 150"), b.Caption("b: edges, expanded"), om_logic(a, b, mode="and").Caption("and"), om_logic(a, b, mode="or").Caption("or"))
r2 = StackHorizontal(om_logic(a, b, mode="xor").Caption("xor"), om_logic(a, b, mode="andn").Caption("andn: here b, not a"), om_logic(cup, b, mode="min").Caption("min(photo, b)"), om_logic(cup, b, mode="max").Caption("max(photo, b)"))
StackVertical(r1, r2)
EOF

picture lut 0 Y <<'EOF'
cup = Y4MSource("coffee-small.y4m")
cat = Y4MSource("chelsea-small.y4m")
l1 = cup.om_lut(expr="x 128 - 2 * 128 +").Caption("x 128 - 2 * 128 +")
l2 = cup.om_lut(expr="x 255 / 0.5 ^ 255 *").Caption("x 255 / 0.5 ^ 255 *")
l3 = cup.om_lut(expr="x 80 > x 160 < & 255 0 ?").Caption("x 80 > x 160 < & 255 0 ?")
xy = om_lutxy(cup, cat, expr="x y - abs 2 *").Caption("lutxy: x y - abs 2 *")
StackVertical(StackHorizontal(l1, l2), StackHorizontal(l3, xy))
EOF

picture convolution 0 Y <<'EOF'
cat = Y4MSource("chelsea-small.y4m")
c1 = cat.om_convolution(horizontal="1 1 1", vertical="1 1 1").Caption("1 1 1 / 1 1 1")
c2 = cat.om_convolution(horizontal="1 4 6 4 1", vertical="1 4 6 4 1").Caption("1 4 6 4 1 both ways")
c3 = cat.om_convolution(horizontal="1 2 3 4 5 4 3 2 1", vertical="1").Caption("horizontal 1..5..1")
c4 = cat.om_convolution(horizontal="-1 3 -1", vertical="-1 3 -1").Caption("-1 3 -1: sharper")
StackVertical(StackHorizontal(c1, c2), StackHorizontal(c3, c4))
EOF

picture deep444 <<'EOF'
cat = Y4MSource("chelsea-444p16.y4m")
# 8-bit thresholds, scaled to the clip. U=3, V=3: the colours' own edges weigh the
# chroma planes, at full size in 4:4:4.
edges = cat.om_edge("sobel", 2, 12, 2, 12, U=3, V=3)
soft = edges.om_convolution("1 4 6 4 1", "1 4 6 4 1", U=3, V=3).om_inflate(U=3, V=3)
shown = om_merge(cat.om_invert(U=3, V=3), cat, soft, U=3, V=3)
# The luma mask as a grey picture: chroma filled with its middle.
grey = soft.om_invert(Y=2, U=-128, V=-128)
StackHorizontal(cat.Caption("16-bit 4:4:4"), grey.Caption("sobel 2/12, blurred"), shown.Caption("inverted through it"))
EOF
