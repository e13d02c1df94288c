// The shared layer, which both subsystems may call.
int windowAnswer()
{
    return 43;
}
