# Images of the list and combo boxes, slider, counter, progress bar, image
# wheel and particle fire, drawn in code.
kv_content_generate(ARCHIVE kolvane
  OUTPUTS
    resources/images/widgets/listup.bmp
    resources/images/widgets/listdown.bmp
    resources/images/widgets/wheelleft.bmp
    resources/images/widgets/wheelright.bmp
    resources/images/widgets/combofield.bmp
    resources/images/widgets/sliderbar.bmp
    resources/images/widgets/sliderknob.bmp
    resources/images/widgets/counterdigits.img
    resources/images/widgets/progressbar.bmp
    resources/images/widgets/progressframe.bmp
    resources/images/widgets/wheelcard0.bmp
    resources/images/widgets/wheelcard1.bmp
    resources/images/widgets/wheelcard2.bmp
    resources/images/widgets/wheelcard3.bmp
    resources/images/widgets/wheelcard4.bmp
    resources/images/widgets/wheelcard5.bmp
    resources/images/widgets/fireburn.bmp
  COMMAND widgetart
  DEPENDS widgetart)
