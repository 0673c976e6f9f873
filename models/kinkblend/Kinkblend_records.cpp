/* Record descriptions of Kinkblend's compiled functions: the model has none. */
