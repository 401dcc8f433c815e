# Tests of the simulated SAN and of the C interface.
