// uPlot was not installed when this program was built (npm ci).
