// Placeholder: the simulated reader is filled in by its owner.
