* Draws the July field of a kelvora data set (oskcoads.ctl, variable sst) into a PNG.
* Usage: grads -blc "run map.gs picture.png"
function main(args)
'open oskcoads.ctl'
'set grads off'
'set gxout shaded'
'set time 15jul1900'
'set lon -180 180'
'd sst'
colour_bar()
'draw title COADS sea-surface temperature, July (deg C)'
'printim ' args ' x800 y600 white'
'quit'

* A horizontal colour bar under the plot, one box per shade of the last display.
function colour_bar()
'q shades'
shades = result
first = sublin(shades, 1)
count = subwrd(first, 5)
'q gxinfo'
xline = sublin(result, 3)
x1 = subwrd(xline, 4)
x2 = subwrd(xline, 6)
yline = sublin(result, 4)
y1 = subwrd(yline, 4)
width = (x2 - x1) / count
top = y1 - 0.45
bottom = top - 0.2
'set strsiz 0.1'
'set string 1 c'
k = 1
while (k <= count)
  line = sublin(shades, k + 1)
  colour = subwrd(line, 1)
  left = x1 + (k - 1) * width
  right = left + width
  'set line ' colour
  'draw recf ' left ' ' bottom ' ' right ' ' top
  if (k < count)
    label = subwrd(line, 3)
    under = bottom - 0.15
    'draw string ' right ' ' under ' ' label
  endif
  k = k + 1
endwhile
