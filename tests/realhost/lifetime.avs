# Every filter built forty times over and dropped again (each assignment releases the
# previous clip), chains whose clips are filters themselves, and failed creations whose
# temporaries must be released too; then one chain is rendered.
for (i = 1, 40) {
  a = om_invert(tex)
  b = om_binarize(a, i * 6, U=3, V=3)
  c = om_logic(b, bars, "xor", U=3)
  d = om_merge(c, bars, mask)
  e = om_convolution(d, "1 2 1", "1 2 1", U=3, V=3)
  f = om_lut(e, "x " + String(i) + " +", U=3, V=3)
  g = om_lutxy(f, bars, "x y + 2 /")
  h = om_edge(g, "sobel", U=3, V=3)
  m = om_motion(cut, sc_value=i)
  s = om_hysteresis(strong, om_expand(weak, U=3, V=3), U=3, V=3)
  x = om_inpand(om_expand(h, U=3, V=3), U=3, V=3)
  y = om_deflate(om_inflate(m, U=3, V=3), U=3, V=3)
  failed = 0
  try { z = om_logic(x, y, "nand") } catch (err) { failed = failed + 1 }
  try { z = om_lut(x, yExpr="x x") } catch (err) { failed = failed + 1 }
  try { z = om_merge(x, y, odd) } catch (err) { failed = failed + 1 }
  Assert(failed == 3, "every bad call must fail")
}
om_merge(x, y, s, U=3, V=3)
