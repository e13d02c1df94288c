// The shared layer; it defines what the platform below wrongly calls.
int windowAnswer()
{
    return 43;
}
