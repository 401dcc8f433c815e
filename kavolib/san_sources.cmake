# The simulated SAN backend, attribute list writer and firmware images.
