; no statements: the image of an empty program
label:
